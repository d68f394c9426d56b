export * from './catalogue';
export type { NonSecretOperation, Operation, SecretOperation } from './operations';
export { valueSet, type ValueSet } from './value-set';
