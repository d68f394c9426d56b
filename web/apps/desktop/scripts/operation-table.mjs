/* global console */
// Writes src/services/operations.ts from the engine's operation table, ortavo-ipc/operations.json, which the
// host builds in as well: the rows as a constant and the operation name types the host adapter takes.
// Run it after changing the table; src/services/operations.test.ts fails while the two differ.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { format, resolveConfig } from 'prettier';

const app = join(import.meta.dirname, '..');
const tablePath = join(app, '..', '..', '..', 'ortavo-ipc', 'operations.json');
const target = join(app, 'src', 'services', 'operations.ts');

const { operations } = JSON.parse(readFileSync(tablePath, 'utf8'));
const rows = operations.map(
  ({ name, deadlineMs, secret }) => `  { name: ${JSON.stringify(name)}, deadlineMs: ${deadlineMs}, secret: ${secret} },`,
);
const source = `// Generated from ortavo-ipc/operations.json by scripts/operation-table.mjs: edit the table, not this file.
/** The engine's operations in protocol order: the deadline before the host's slack, and whether a secret goes along. */
export const operationTable = [
${rows.join('\n')}
] as const;

type Row = (typeof operationTable)[number];
export type Operation = Row['name'];
/** Sent only through its own typed command of the host adapter. */
export type SecretOperation = Extract<Row, { secret: true }>['name'];
/** What the generic service call takes. */
export type NonSecretOperation = Exclude<Operation, SecretOperation>;
`;
const options = { ...(await resolveConfig(target)), filepath: target };
writeFileSync(target, await format(source, options));
console.log(`operation-table: ${operations.length} operations written to src/services/operations.ts`);
