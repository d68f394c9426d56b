import en from './en';
import ru from './ru';

// The proxy screens' texts in Russian and English, which keep them apart; the other four languages carry theirs in
// their own scripts.
export default { ru, en };
