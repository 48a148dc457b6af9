/** The page's root component: a placeholder until the main screen lands. */
export function App() {
  return (
    <main class="app">
      <h1>Tamberlo</h1>
      <p>Drop a drum loop to build fills.</p>
    </main>
  );
}
