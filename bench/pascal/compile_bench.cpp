// Compiles a generated 10,000-line script several times and prints the best
// time in milliseconds.

#include "pascal/engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::string generate(int lines_wanted) {
    std::string s = "program Big;\nvar total: Integer; names: TStringList;\n";
    int lines = 2;
    int n = 0;
    while (lines < lines_wanted - 10) {
        s += "function F" + std::to_string(n) +
             "(a, b: Integer; const t: string): Integer;\n"
             "var i, k: Integer; u: string;\n"
             "begin\n"
             "  k := 0;\n"
             "  for i := a to b do\n"
             "  begin\n"
             "    if (i mod 3 = 0) and (Length(t) > 2) then k := k + i * 2 else k := k - 1;\n"
             "    u := Copy(t, 1, 2) + IntToStr(k);\n"
             "    case k of 0: k := 1; 1..5: k := k + 2; else k := k xor a; end;\n"
             "  end;\n"
             "  try Result := k div (b - a + 1); except Result := -1; end;\n"
             "end;\n\n";
        lines += 13;
        ++n;
    }
    s += "begin\n  total := 0;\n  names := TStringList.Create;\n";
    // Only every 50th function is called (F0, F50 … F750, 16 calls), which keeps the main block
    // short.
    for (int i = 0; i < n; i += 50) {
        s += "  total := total + F" + std::to_string(i) + "(1, 10, 'abc');\n";
    }
    s += "  names.Free;\nend.\n";
    return s;
}

} // namespace

int main() {
    const std::string text = generate(10000);
    // Counts the newlines actually generated, so the printed size is the real one, not the
    // requested 10000.
    int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    double best = 1e9;
    // A fresh Engine each round keeps state from carrying over; the best of seven rounds is
    // reported, which discards slow outliers.
    for (int round = 0; round < 7; ++round) {
        dln::pascal::Engine engine;
        auto t0 = std::chrono::steady_clock::now();
        auto r = engine.compile("big.pas", text);
        auto t1 = std::chrono::steady_clock::now();
        if (!r.ok) {
            // Only the first message is printed, in file:line:col form, before the bench gives up
            // with status 1.
            std::fprintf(stderr, "big.pas:%d:%d: %s\n", r.messages[0].line, r.messages[0].col,
                         r.messages[0].text.c_str());
            return 1;
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf("%d %.2f\n", lines, best);
    return 0;
}
