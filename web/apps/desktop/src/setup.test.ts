import { describe, expect, it } from "vitest";
describe("toolchain", () => { it("runs", () => { expect(typeof document).toBe("object"); }); });
