#include "launcher/Request.h"

#include <string_view>

#include "launcher/Refusal.h"

namespace launcher {

namespace {

const std::string kUsage =
    std::string("usage: ") + kProgramName + " -c -d [ADDRESS:]PORT -r HOST:PORT [-A CAFILE] [-v 0]";

// The C locale's control characters; bytes from 128 up are not.
bool HasControl(std::string_view Text) {
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

bool AllDigits(std::string_view Text) {
  return Text.find_first_not_of("0123456789") == std::string_view::npos;
}

// TEXT as a plain decimal port number from 1 to 65535, leading zeros dropped.
std::string CheckedPort(const std::string& Text, const char* What) {
  const auto refuse = [&] {
    Refuse(std::string(What) + " port '" + Text + "' is not a number from 1 to 65535");
  };
  if (Text.empty() || !AllDigits(Text)) refuse();
  const std::size_t first = Text.find_first_not_of('0');
  if (first == std::string::npos) refuse();
  const std::string digits = Text.substr(first);
  if (digits.size() > 5 || std::stoul(digits) > 65535) refuse();
  return digits;
}

bool ReadVerify(const std::string& Value) {
  if (Value == "0") return false;
  if (Value == "1" || Value == "2") return true;
  Refuse("verify level '" + Value + "' is not supported (use 0, 1 or 2)");
}

struct TOptions {
  bool Client = false;
  std::string Local, Remote, Ca;
  bool Verify = true;
};

void Take(TOptions& Options, char Option, const std::string& Value) {
  switch (Option) {
    case 'd':
      Options.Local = Value;
      break;
    case 'r':
      Options.Remote = Value;
      break;
    case 'A':
      Options.Ca = Value;
      break;
    default:
      Options.Verify = ReadVerify(Value);
      break;
  }
}

// Reads the options as getopts ':cd:r:A:v:' does; answers the index of the
// first argument that is not an option.
std::size_t ReadOptions(const std::vector<std::string>& Args, TOptions& Options) {
  std::size_t i = 0;
  for (; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    if (arg == "--") return i + 1;
    if (arg.size() < 2 || arg[0] != '-') return i;
    for (std::size_t j = 1; j < arg.size(); ++j) {
      const char option = arg[j];
      if (option == 'c') {
        Options.Client = true;
        continue;
      }
      if (std::string_view("drAv").find(option) == std::string_view::npos)
        Refuse(std::string("unknown option -") + option + "; " + kUsage);
      if (j + 1 < arg.size()) {
        Take(Options, option, arg.substr(j + 1));
      } else if (i + 1 < Args.size()) {
        Take(Options, option, Args[++i]);
      } else {
        Refuse(std::string("option -") + option + " needs a value; " + kUsage);
      }
      break;
    }
  }
  return i;
}

// The port follows the last colon, so an IPv6 address keeps its own colons.
std::string AcceptOf(const std::string& Local) {
  const std::size_t colon = Local.rfind(':');
  if (colon == std::string::npos) return CheckedPort(Local, "local");
  const std::string host = Local.substr(0, colon);
  if (host.empty()) Refuse("missing local address before ':' in -d '" + Local + "'");
  return host + ":" + CheckedPort(Local.substr(colon + 1), "local");
}

}  // namespace

void RefuseControlCharacters(const std::vector<std::string>& Args, const std::optional<std::string>& CaEnv) {
  for (const std::string& arg : Args)
    if (HasControl(arg)) Refuse("control characters are not allowed in arguments");
  if (CaEnv && HasControl(*CaEnv)) Refuse("control characters are not allowed in VANTRELIX_CA_FILE");
}

TRequest ParseRequest(const std::vector<std::string>& Args) {
  TOptions options;
  const std::size_t rest = ReadOptions(Args, options);
  if (rest < Args.size()) Refuse("unexpected argument '" + Args[rest] + "'; " + kUsage);
  if (!options.Client) Refuse("only client mode is supported: give -c; " + kUsage);
  if (options.Local.empty()) Refuse("missing -d [ADDRESS:]PORT (local address); " + kUsage);
  if (options.Remote.empty()) Refuse("missing -r HOST:PORT (remote server); " + kUsage);

  TRequest request;
  request.LocalArg = options.Local;
  request.RemoteArg = options.Remote;
  request.Accept = AcceptOf(options.Local);
  const std::size_t colon = options.Remote.rfind(':');
  if (colon == std::string::npos) Refuse("-r '" + options.Remote + "' needs HOST:PORT");
  request.RemoteHost = options.Remote.substr(0, colon);
  if (request.RemoteHost.empty()) Refuse("missing remote host before ':' in -r '" + options.Remote + "'");
  request.RemotePort = CheckedPort(options.Remote.substr(colon + 1), "remote");
  request.CaOption = options.Ca;
  request.Verify = options.Verify;
  return request;
}

bool HostIsAddress(const std::string& Host) {
  if (Host.find(':') != std::string::npos) return true;
  return Host.find_first_not_of("0123456789.") == std::string::npos;
}

std::string TrustedFileName(const TRequest& Request) {
  const std::string& host = Request.RemoteHost;
  constexpr std::string_view kPlain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.:-";
  if (host.empty() || host.find_first_not_of(kPlain) != std::string::npos) return {};
  return "trusted/" + host + "_" + Request.RemotePort + ".pem";
}

}  // namespace launcher
