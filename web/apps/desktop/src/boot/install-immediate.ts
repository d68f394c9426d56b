import { installImmediate } from './immediate';

// Imported first by the page's entry, so that it is in place before React's scheduler looks for it.
installImmediate(window);
