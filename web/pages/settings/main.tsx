import { render } from "preact";
import "../../shared/theme.css";
import "../ui/base.css";
import "../ui/controls.css";
import "../ui/layout.css";
import "../ui/dialog.css";
import "./settings.css";
import { App } from "./app";

render(<App />, document.body);
