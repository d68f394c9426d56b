import en from './en';
import ru from './ru';

// The own-server screens' texts for the two languages that ship with the interface; the other four
// languages carry theirs in their own scripts.
export default { ru, en };
