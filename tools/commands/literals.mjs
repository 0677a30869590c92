// The string literals that a source file's code holds: not those in its comments, nor the texts that it logs.

// A call whose arguments are log text: `kLog.info(`, `log.warn_if_failed(`, `console.error(`.
const LOG_CALLEE = /\.(?:trace|debug|info|warn|error|warn_if_failed|log)\s*$/;
const RAW_PREFIX = /(?:^|[^\w])(?:u8|u|U|L)?R$/;

/** Every literal in the code of `text`, in order. `cLike` tells C, C++ and Objective-C, whose `'` quotes a character
 * or separates digits, from TypeScript and JavaScript. */
export function codeLiterals(text, { cLike }) {
  const literals = [];
  const calls = []; // For each open parenthesis, whether its arguments are log text.
  let code = ""; // The code since the last literal or parenthesis, to name the callee.
  let i = 0;
  const inLog = () => calls.includes(true);
  const keep = (value) => {
    if (!inLog()) literals.push(value);
  };
  while (i < text.length) {
    const c = text[i];
    const next = text[i + 1];
    if (c === "/" && next === "/") {
      const end = text.indexOf("\n", i);
      i = end < 0 ? text.length : end;
    } else if (c === "/" && next === "*") {
      const end = text.indexOf("*/", i + 2);
      i = end < 0 ? text.length : end + 2;
    } else if (c === '"' && cLike && RAW_PREFIX.test(code)) {
      const open = text.indexOf("(", i);
      const close = `)${text.slice(i + 1, open)}"`;
      const end = text.indexOf(close, open);
      keep(text.slice(open + 1, end < 0 ? text.length : end));
      i = end < 0 ? text.length : end + close.length;
      code = "";
    } else if (c === '"' || c === "`" || (c === "'" && !(cLike && separatesDigits(text, i)))) {
      const [value, end] = quoted(text, i);
      keep(value);
      i = end;
      code = "";
    } else {
      if (c === "(") {
        calls.push(LOG_CALLEE.test(code));
        code = "";
      } else if (c === ")") {
        calls.pop();
        code = "";
      } else {
        code += c;
      }
      i += 1;
    }
  }
  return literals;
}

/** A literal's text, escapes undone as far as a name needs, and the index after its closing quote. */
function quoted(text, start) {
  const quote = text[start];
  let value = "";
  let i = start + 1;
  while (i < text.length && text[i] !== quote) {
    if (text[i] === "\\") i += 1;
    else if (text[i] === "\n" && quote !== "`") break; // Unclosed: the line ends it.
    value += text[i] ?? "";
    i += 1;
  }
  return [value, i + 1];
}

/** `1'000'000`: the quote follows a number's digit. */
function separatesDigits(text, at) {
  let start = at;
  while (start > 0 && /\w/.test(text[start - 1])) start -= 1;
  return start < at && /\d/.test(text[start]) && /\w/.test(text[at + 1] ?? "");
}
