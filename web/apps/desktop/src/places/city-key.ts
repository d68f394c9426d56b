/** Lower case, compatibility-decomposed, letters and digits only: "São Paulo" and "SAO PAULO" meet, "й" becomes "и". */
export const cityKey = (name: string) =>
  name
    .toLowerCase()
    .normalize('NFKD')
    .replace(/[^\p{L}\p{N}]/gu, '');
