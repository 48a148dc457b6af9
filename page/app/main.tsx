import { render } from "preact";
import { App } from "./App.tsx";
import "./main.css";

render(<App />, document.getElementById("root")!);
