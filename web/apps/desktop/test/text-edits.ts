/** Counts the changes made to the data of text nodes under `root` (the kind of change the web view answers with
 *  a burst of display frames), as opposed to text nodes put in and taken out. */
export function watchTextEdits(root: Node): { edits: () => number; stop: () => void } {
  let edits = 0;
  const count = (records: MutationRecord[]) => {
    edits += records.filter((record) => record.type === 'characterData').length;
  };
  const observer = new MutationObserver(count);
  observer.observe(root, { characterData: true, subtree: true });
  return {
    edits: () => {
      count(observer.takeRecords());
      return edits;
    },
    stop: () => observer.disconnect(),
  };
}
