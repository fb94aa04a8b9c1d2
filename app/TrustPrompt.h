#pragma once
// Where the user is asked to trust a server's own certificate.
#include <functional>

#include "app/TunnelReason.h"
#include "platform/vcl/Graphics.h"

// Shows the dialog that may trust the certificate of the server Place names
// (and no other), owned by Owner's window. A dialog open for that server
// comes forward; one open for another server closes first. OnTrusted runs
// from the event loop once the user has trusted the certificate.
void ShowTrustPrompt(const TTunnelPlace& Place, vcl::HWND Owner, std::function<void()> OnTrusted);
