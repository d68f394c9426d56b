import { useLayoutEffect, useState } from 'react';
import { flushSync } from 'react-dom';
import { FreshText, Icon } from '../design';
import type { TrayModel } from '../store/records/tray';

/** The two rates of the traffic line, as the model gives them. */
export interface Rates {
  readonly down: string | null;
  readonly up: string | null;
}

/** Where the panel's model listener hands each model's rates; the traffic line shows them while it is there. */
export interface RatesFeed {
  rates: Rates;
  show: ((rates: Rates) => void) | null;
}

const NO_RATES: Rates = { down: null, up: null };

export const ratesOf = (model: TrayModel | null): Rates =>
  model?.panel ? { down: model.panel.downloadSpeed, up: model.panel.uploadSpeed } : NO_RATES;

export const newRatesFeed = (model: TrayModel | null): RatesFeed => ({ rates: ratesOf(model), show: null });

/** What the panel shows of a model, leaving out the rates' values (not whether there are any) and the fields that
 *  only the tray's icon and menu show: two models with the same face differ at most in the traffic line. */
export function panelFace(model: TrayModel): string {
  const { tooltip: _tooltip, trafficLabel: _traffic, supportUnread: _unread, websiteLabel: _website, panel, ...shown } = model;
  const rates = panel && { downloadSpeed: panel.downloadSpeed !== null, uploadSpeed: panel.uploadSpeed !== null };
  return JSON.stringify({ ...shown, panel: panel && { ...panel, ...rates } });
}

/** Hands a model's rates to the traffic line. When they are all that changed, the line alone renders, at once:
 *  a render left to React's scheduler costs a task of its own (see `boot/immediate.ts`) beside the repaint. */
export function feedRates(feed: RatesFeed, model: TrayModel | null, alone: boolean): void {
  const rates = ratesOf(model);
  feed.rates = rates;
  const show = feed.show;
  if (!show) return;
  if (alone) flushSync(() => show(rates));
  else show(rates);
}

/** The traffic line: a chip per present rate. It renders by itself when only the rates change, and then lets the
 *  panel measure its content again. */
export function TrafficRates({ feed, onChange }: { readonly feed: RatesFeed; readonly onChange: () => void }) {
  const [rates, setRates] = useState(feed.rates);
  useLayoutEffect(() => {
    feed.show = setRates;
    // A model may have come between this line's render and now.
    setRates(feed.rates);
    return () => {
      if (feed.show === setRates) feed.show = null;
    };
  }, [feed]);
  useLayoutEffect(onChange, [rates, onChange]);
  if (rates.down === null && rates.up === null) return null;
  return (
    <div className="tray-session__traffic" data-testid="tray.traffic">
      {rates.down !== null && (
        <span className="scene-chip">
          <Icon name="arrow.down" /> <FreshText text={rates.down} />
        </span>
      )}
      {rates.up !== null && (
        <span className="scene-chip">
          <Icon name="arrow.up" /> <FreshText text={rates.up} />
        </span>
      )}
    </div>
  );
}
