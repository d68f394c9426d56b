export * from './catalogue';
export { valueSet, type ValueSet } from './value-set';
