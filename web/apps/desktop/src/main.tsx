import './boot/install-immediate';
import './main.css';
import { start } from './boot/entry';

start().catch((error: unknown) => console.error(error));
