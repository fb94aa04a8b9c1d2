// vantrel-ini FILE OP...: runs lookups and writes on one settings engine.
// OP is "get KEY" or "set KEY VALUE". The file is opened once ("open STATUS"),
// then each op prints one line: get gives the status, a tab and the value
// (status 203 alone), set gives the status, and a call that raised gives
// "raised CODE". One status byte serves the whole run, so a call that leaves
// it alone shows the one before. In KEY, VALUE and the printed value a
// backslash and every byte outside 0x20-0x7E are written \xHH.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ini/ini.h"

namespace {

struct Op {
  bool set;
  std::string key;
  std::string value;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\xHH" gives the byte HH; any other backslash is an error. Other bytes stand for themselves.
bool Unescape(const char* text, std::string& bytes) {
  bytes.clear();
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '\\') {
      bytes += *p;
      continue;
    }
    if (p[1] != 'x' || HexDigit(p[2]) < 0 || HexDigit(p[3]) < 0) return false;
    bytes += static_cast<char>(HexDigit(p[2]) * 16 + HexDigit(p[3]));
    p += 3;
  }
  return true;
}

std::string Escape(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E && byte != '\\') {
      text += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      text += hex;
    }
  }
  return text;
}

bool ParseOps(int argc, char** argv, std::vector<Op>& ops) {
  int i = 2;
  while (i < argc) {
    Op op;
    const bool get = std::strcmp(argv[i], "get") == 0;
    op.set = std::strcmp(argv[i], "set") == 0;
    const int operands = op.set ? 2 : 1;
    if ((!get && !op.set) || i + operands >= argc) return false;
    if (!Unescape(argv[i + 1], op.key)) return false;
    if (op.set && !Unescape(argv[i + 2], op.value)) return false;
    ops.push_back(std::move(op));
    i += 1 + operands;
  }
  return !ops.empty();
}

void Run(const Op& op, uint8_t& status) {
  try {
    if (op.set) {
      IniWrite(op.key, op.value, status);
      std::printf("%d\n", status);
      return;
    }
    std::string value;
    IniRead(op.key, value, status);
    if (status == kIniNoKeys)
      std::printf("%d\n", status);
    else
      std::printf("%d\t%s\n", status, Escape(value).c_str());
  } catch (const platform::EInOutError& e) {
    std::printf("raised %d\n", e.ErrorCode);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Op> ops;
  if (argc < 3 || !ParseOps(argc, argv, ops)) {
    std::fprintf(stderr,
                 "usage: vantrel-ini FILE OP...\n"
                 "  OP is: get KEY | set KEY VALUE\n"
                 "  In KEY and VALUE write a backslash and any byte outside 0x20-0x7E as \\xHH.\n");
    return 2;
  }
  uint8_t status = 0;
  IniOpen(argv[1], status);
  std::printf("open %d\n", status);
  for (const Op& op : ops) Run(op, status);
  return 0;
}
