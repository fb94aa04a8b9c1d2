#include <windows.h>

#include "app/TrustPrompt.h"
#include "app/TrustStore.h"
#include "platform/text/Win1250.h"

// Windows has no dialog that reads the server's certificate yet: the box
// says where a certificate the user trusts goes, which the tunnel program
// reads as it does on Linux.
void ShowTrustPrompt(const TTunnelPlace& Place, vcl::HWND Owner, std::function<void()>) {
  const std::optional<std::string> name = PinFileName(Place.Host, Place.Port);
  const std::string where =
      name ? "save the server's certificate (PEM) as " + std::string(kTrustedFolder) + "\\" + *name +
                 " beside Vantrel.ini, then start the service again."
           : "the server's name cannot have a trusted certificate.";
  const std::string text = "The certificate of " + Place.Remote +
                           " is not trusted. Reading it from here is not available on Windows yet: " +
                           where;
  MessageBoxW(Owner, platform::WideFromWin1250(text).c_str(), L"Trust Certificate",
              MB_OK | MB_ICONINFORMATION);
}
