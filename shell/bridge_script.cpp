#include "shell/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"

namespace ortavo::shell {
namespace {

// Messages are posted to the bridge's message address, the reply being the answer's body: {"ok":true,"value":...}
// / {"ok":true,"bytes":"<base64>"} / {"ok":false,"error":...}. Deliveries are {"kind":"event",...} and
// {"kind":"channel","id","index","message"}, buffered per channel so that messages reach the callback in the
// order the host sent them. The host hands them over in batches, a JSON array taken in array order, as the answer
// to the request the page keeps waiting at the deliveries address; the page asks for the next batch as it takes
// one, so the host knows what it has taken without a call into the page.
constexpr std::string_view script_body = R"JS(
  if (window.__ORTAVO__) return;
  const request = (address, body) => fetch(address, { method: 'POST', body, cache: 'no-store' });
  const post = (message) => request(messageAddress, JSON.stringify(message)).then((answer) => answer.text());
  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const fromBase64 = (text) => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes.buffer;
  };
  const send = (message) => post(message).then((reply) => {
    const envelope = JSON.parse(reply);
    if (!envelope.ok) throw envelope.error;
    return 'bytes' in envelope ? fromBase64(envelope.bytes) : envelope.value;
  });
  const listeners = new Map();
  const channels = new Map();
  let nextListener = 1;
  let nextChannel = 1;
  const internals = {
    metadata: Object.freeze({ windowLabel: label }),
    invoke(command, args, options) {
      const message = { kind: 'invoke', command: String(command) };
      if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
        message.raw = toBase64(new Uint8Array(args));
        message.headers = (options && options.headers) || {};
      } else {
        message.args = args === undefined ? {} : JSON.parse(JSON.stringify(args));
      }
      return send(message);
    },
    channel(onMessage) {
      const id = nextChannel++;
      channels.set(id, { next: 0, pending: new Map(), onMessage });
      post({ kind: 'channel', id });
      return Object.freeze({ __channel: id, toJSON: () => '__CHANNEL__:' + id });
    },
    listen(event, callback) {
      const id = nextListener++;
      let forEvent = listeners.get(event);
      if (!forEvent) listeners.set(event, (forEvent = new Map()));
      forEvent.set(id, callback);
      return send({ kind: 'listen', event, id }).then(() => id, (error) => {
        forEvent.delete(id);
        throw error;
      });
    },
    unlisten(event, id) {
      const forEvent = listeners.get(event);
      if (forEvent) forEvent.delete(id);
      return send({ kind: 'unlisten', event, id }).then(() => undefined);
    },
    emit(event, payload) {
      return send({ kind: 'emit', event, payload: payload === undefined ? null : payload }).then(() => undefined);
    },
    emitTo(target, event, payload) {
      return send({ kind: 'emitTo', label: target, event, payload: payload === undefined ? null : payload })
        .then(() => undefined);
    },
  };
  const report = (error) => setTimeout(() => { throw error; });
  const deliverOne = (message) => {
    if (message.kind === 'event') {
      const forEvent = listeners.get(message.event);
      if (!forEvent) return;
      for (const callback of [...forEvent.values()]) {
        try { callback(message.payload); } catch (error) { report(error); }
      }
    } else if (message.kind === 'channel') {
      const channel = channels.get(message.id);
      if (!channel) return;
      if (message.index === channel.next && channel.pending.size === 0) {
        channel.next++;
        try { channel.onMessage(message.message); } catch (error) { report(error); }
        return;
      }
      channel.pending.set(message.index, message.message);
      while (channel.pending.has(channel.next)) {
        const next = channel.pending.get(channel.next);
        channel.pending.delete(channel.next);
        channel.next++;
        try { channel.onMessage(next); } catch (error) { report(error); }
      }
    }
  };
  const deliver = (text) => {
    for (const one of JSON.parse(text)) deliverOne(one);
  };
  // A refusal, or a page on its way out, ends the asking: the host answers nothing twice.
  const take = () => request(deliveriesAddress, '').then((answer) => {
    if (!answer.ok) throw new Error('the host refused the deliveries: ' + answer.status);
    return answer.text();
  }).then((text) => {
    // Asked for before this batch is run, so the next one travels meanwhile; it is run after this one all the
    // same, its answer coming in a later task.
    take();
    deliver(text);
  }).catch(report);
  Object.defineProperty(window, '__ORTAVO__', { value: Object.freeze(internals) });
  take();
)JS";

std::string json_text(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string bridge_script(std::string_view window_label) {
  std::string script = "(() => {\n  'use strict';\n  const label = ";
  script += json_text(window_label);
  script += ";\n  const messageAddress = ";
  script += json_text(std::string(bridge_origin) + std::string(bridge_message_path));
  script += ";\n  const deliveriesAddress = ";
  script += json_text(std::string(bridge_origin) + std::string(bridge_deliveries_path));
  script += ";";
  script += script_body;
  script += "})();\n";
  return script;
}

}  // namespace ortavo::shell
