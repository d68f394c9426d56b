import { configure } from '@testing-library/react';
import { firstScreen } from '../src/boot/first-screen';
import { catalogues } from '../src/i18n/catalogues';

// A screen under test stands for the page's first screen, so what waits for that one (the globe's renderer) loads.
if (typeof document !== 'undefined') firstScreen.show();

// Screens load their pages on demand; on a busy machine that can take longer than the library's one second.
configure({ asyncUtilTimeout: 5000 });

// A page loads the language it starts in before it shows; tests build their text sets in Russian and English at
// once, so those two are in from the start.
await Promise.all([catalogues.load('ru'), catalogues.load('en')]);
