// The front-end's lint: TypeScript's own rules, the rules of hooks, the accessibility rules of JSX, and no cycle of
// value imports.
import js from '@eslint/js';
import importPlugin from 'eslint-plugin-import';
import jsxA11y from 'eslint-plugin-jsx-a11y';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const VIEWS = ['shell', 'app', 'design', 'tray', 'boot'];

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  jsxA11y.flatConfigs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { 'react-hooks': reactHooks },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  // A cycle of value imports makes a module's members undefined while its partner still loads, and which one loses
  // depends on which is imported first; cycles through type imports vanish at build and do not count.
  {
    files: ['**/*.{ts,tsx,js,mjs}'],
    plugins: { import: importPlugin },
    settings: {
      'import/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js', '.mjs'] } },
      // Packages cannot import our modules back, so they are never read.
      'import/ignore': ['node_modules'],
    },
    rules: { 'import/no-cycle': ['error', { ignoreExternal: true }] },
  },
  // The store holds the state that the views read: it never reaches back into them.
  ...[1, 2].map((depth) => {
    const up = '../'.repeat(depth);
    return {
      files: [`src/store/${'*/'.repeat(depth - 1)}*.{ts,tsx}`],
      rules: {
        'no-restricted-imports': [
          'error',
          { patterns: [{ group: VIEWS.map((folder) => `${up}${folder}/*`), message: 'The store must not import the views.' }] },
        ],
      },
    };
  }),
  // Host calls live in effects: screens and views dispatch actions and read the store.
  {
    files: ['src/screens/**/*.{ts,tsx}', 'src/app/**/*.{ts,tsx}'],
    ignores: ['**/*.test.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: '^(\\.\\./)+host(/.*)?$',
              message: 'Screens reach the host through the store: dispatch an action and let an effect make the call.',
            },
          ],
        },
      ],
    },
  },
);
