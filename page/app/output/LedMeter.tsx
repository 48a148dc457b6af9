/**
 * The LED peak meter under the phrase view: two rows of lamps. A stand-in until the output
 * level and its meters land: the lamps are drawn, unlit.
 */
import "./LedMeter.css";

const LAMPS = 48;

export function LedMeter() {
  const row = (name: string) => (
    <div class="led-meter__row" aria-hidden="true">
      <span class="led-meter__name">{name}</span>
      {Array.from({ length: LAMPS }, (_, i) => (
        <span
          key={i}
          class="led-meter__lamp"
          data-zone={i >= LAMPS - 4 ? "hot" : i >= LAMPS - 12 ? "warm" : "cool"}
        />
      ))}
    </div>
  );
  return (
    <div class="led-meter" role="img" aria-label="Output level">
      {row("L")}
      {row("R")}
    </div>
  );
}
