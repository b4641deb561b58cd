// SPDX-License-Identifier: Apache-2.0
/* Runs under Wine (or Windows): writes what the Windows conversions and
 * profile reads make of CP950 text, for the station's codec to be compared
 * with. Output files in the current folder:
 *   mb2wc.txt  every lead byte 80-FF with every second byte, then "x":
 *              "LLTT U+... U+..." (the UTF-16 units read)
 *   wc2mb.txt  every BMP code point from 0080 and a few beyond U+FFFF:
 *              "CCCC BB BB" (bytes written)
 *   profiles.txt  for each case file: "NAME U+..." (the value of [S] K)
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static void conversions(void) {
    FILE* f = fopen("mb2wc.txt", "w");
    for (unsigned a = 0x80; a < 0x100; ++a) {
        for (unsigned b = 0; b < 0x100; ++b) {
            char in[3] = {(char)a, (char)b, 'x'};
            WCHAR w[8];
            int n = MultiByteToWideChar(950, 0, in, 3, w, 8);
            fprintf(f, "%02X%02X", a, b);
            for (int i = 0; i < n; ++i)
                fprintf(f, " %04X", w[i]);
            fputc('\n', f);
        }
    }
    fclose(f);
    f = fopen("wc2mb.txt", "w");
    for (unsigned cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        WCHAR w = (WCHAR)cp;
        char out[8];
        int n = WideCharToMultiByte(950, 0, &w, 1, out, 8, NULL, NULL);
        fprintf(f, "%04X", cp);
        for (int i = 0; i < n; ++i)
            fprintf(f, " %02X", (unsigned char)out[i]);
        fputc('\n', f);
    }
    /* A few characters beyond U+FFFF, each two UTF-16 units. */
    const unsigned beyond[] = {0x10000, 0x1F600, 0x20000, 0x10FFFF};
    for (size_t i = 0; i < sizeof beyond / sizeof beyond[0]; ++i) {
        const unsigned v = beyond[i] - 0x10000;
        WCHAR w[2] = {(WCHAR)(0xD800 + (v >> 10)), (WCHAR)(0xDC00 + (v & 0x3FF))};
        char out[8];
        int n = WideCharToMultiByte(950, 0, w, 2, out, 8, NULL, NULL);
        fprintf(f, "%04X", beyond[i]);
        for (int k = 0; k < n; ++k)
            fprintf(f, " %02X", (unsigned char)out[k]);
        fputc('\n', f);
    }
    fclose(f);
}

struct ProfileCase {
    const char* name;
    const char* bytes;
    int size;
};

#define CASE(name, text) \
    { name, text, (int)sizeof(text) - 1 }
static const struct ProfileCase kCases[] = {
    CASE("damaged_pair",
         "[S]\r\nK=a\xA3\xFE"
         "b\r\n"),
    CASE("lead_before_nul_end", "[S]\r\nK=a\xA4"),
    CASE("ctrl_z_at_end", "[S]\r\nK=v\x1A"),
    CASE("ctrl_z_before_line_end", "[S]\r\nK=v\x1A\r\n"),
    CASE("ctrl_z_inside", "[S]\r\nK=v \x1A w\r\n"),
    CASE("ctrl_z_in_names", "[S\x1A]\r\nK\x1A=\"v\"\x1A\r\n"),
    CASE("vertical_tab_form_feed", "[S]\r\nK=\x0Bv\x0C\r\n"),
    CASE("other_control_kept", "[S]\r\nK=v\x1C\r\n"),
    CASE("byte_ff", "[S]\r\nK=\xFFz\r\n"),
    CASE("user_defined", "[S]\r\nK=\x81\x40\xFA\x40\r\n"),
};

static void profiles(void) {
    FILE* f = fopen("profiles.txt", "w");
    for (size_t c = 0; c < sizeof kCases / sizeof kCases[0]; ++c) {
        char file[MAX_PATH];
        snprintf(file, sizeof file, "%s.ini", kCases[c].name);
        FILE* out = fopen(file, "wb");
        fwrite(kCases[c].bytes, 1, (size_t)kCases[c].size, out);
        fclose(out);
        char full[MAX_PATH];
        GetFullPathNameA(file, MAX_PATH, full, NULL);
        WCHAR path[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, full, -1, path, MAX_PATH);
        WCHAR value[64];
        DWORD n = GetPrivateProfileStringW(L"S", L"K", L"", value, 64, path);
        fprintf(f, "%s", kCases[c].name);
        for (DWORD i = 0; i < n; ++i)
            fprintf(f, " %04X", value[i]);
        fputc('\n', f);
    }
    fclose(f);
}

int main(void) {
    if (GetACP() != 950) {
        fprintf(stderr, "the ANSI code page is %u, not 950\n", GetACP());
        return 2;
    }
    conversions();
    profiles();
    return 0;
}
