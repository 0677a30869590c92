// Fails when a page command has no caller outside the tests and isn't named, with its reason, in the list of those
// that need none; and when the list names a command that something now calls, or that is gone.
import { commandFaults } from "./commands/check.mjs";

const faults = commandFaults(process.cwd());
for (const fault of faults) console.error(fault);
process.exitCode = faults.length > 0 ? 1 : 0;
