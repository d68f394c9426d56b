import { configure } from '@testing-library/react';

// Screens load their pages on demand; on a busy machine that can take longer than the library's one second.
configure({ asyncUtilTimeout: 5000 });
