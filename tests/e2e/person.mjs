// A person's hands on the client that `startClient` runs: they wait for what they mean to press (screens load
// their parts as they are first opened), then press or type as the driver's input does.
import { until } from './client_run.mjs';

export function handsOn(client) {
  const shown = (selector) => until(selector, () => client.run('return document.querySelector(arguments[0]) !== null;', [selector]));
  const press = async (selector) => {
    await shown(selector);
    await client.click(selector);
  };
  const type = async (selector, text) => {
    await shown(selector);
    await client.type(selector, text);
  };
  // Signs in with the demo engine's account and waits for the home screen.
  const signInToDemo = async () => {
    await type('[data-testid="auth.email"]', 'demo@ortavo.test');
    await type('[data-testid="auth.password"]', 'ortavo-demo');
    await press('[data-testid="auth.submit"]');
    await shown('[data-testid="home"]');
  };
  return { shown, press, type, signInToDemo };
}
