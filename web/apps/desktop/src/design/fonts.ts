// The Inter licence travels with the fonts, served beside them under its plain name.
export const FONT_LICENCE_URL = '/fonts/LICENSE-OFL.txt';
