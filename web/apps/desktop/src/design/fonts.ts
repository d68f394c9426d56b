// The Inter licence travels with the fonts: importing its address makes the build emit the file.
import fontLicenceUrl from './fonts/LICENSE-OFL.txt?url';

export const FONT_LICENCE_URL: string = fontLicenceUrl;
