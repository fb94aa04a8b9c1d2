#include "platform/vcl/Application.h"

// The error box's part of the application object that both systems share.

std::string ErrorBoxText(const std::string& Message) {
  if (Message.empty() || static_cast<unsigned char>(Message.back()) <= '.') return Message;
  return Message + ".";
}

void TApplication::HandleException(std::exception_ptr Failure) {
  std::string message;
  try {
    std::rethrow_exception(Failure);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    // A failure without a message shows an empty box.
  }
  // A failure that comes while a box is waiting or open (a peer repeating a
  // Start that fails) adds nothing: the box already tells it.
  if (FErrorBox != TErrorBox::None) return;
  FErrorBox = TErrorBox::Waiting;
  FErrorText = ErrorBoxText(message);
  // A failure in an event of the system's (not a handler run by
  // DispatchEvent) has no one to show its box on return: the event loop
  // does, as its next event.
  QueueErrorBox();
}

void TApplication::ShowPendingErrorBox() {
  if (FErrorBox != TErrorBox::Waiting) return;
  FErrorBox = TErrorBox::Open;
  ShowErrorBox(FTitle, FErrorText);
  FErrorBox = TErrorBox::None;
}

