/** Gives where the host sent the browser back to, once the operator has answered. */
export function consent(address: string): Promise<string>;
