#include "platform/file/FaultInjectingFile.h"

namespace platform {

FaultInjectingFile::FaultInjectingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

void FaultInjectingFile::FailAt(int64_t k, int code) { failures_[operations_ + k] = code; }

bool FaultInjectingFile::Injected() {
  const auto it = failures_.find(++operations_);
  if (it == failures_.end()) return false;
  Fail(it->second);
  failures_.erase(it);
  return true;
}

template <typename R>
R FaultInjectingFile::Pass(R result) {
  Pass();
  return result;
}

void FaultInjectingFile::Pass() {
  if (int code = inner_->TakeError()) Fail(code);
}

void FaultInjectingFile::Bind(const std::string& name) {
  if (Injected()) return;
  inner_->Bind(name);
  Pass();
}
void FaultInjectingFile::OpenExisting() {
  if (Injected()) return;
  inner_->OpenExisting();
  Pass();
}
void FaultInjectingFile::Create() {
  if (Injected()) return;
  inner_->Create();
  Pass();
}
void FaultInjectingFile::OpenReadOnly() {
  if (Injected()) return;
  inner_->OpenReadOnly();
  Pass();
}
void FaultInjectingFile::Close() {
  if (Injected()) return;
  inner_->Close();
  Pass();
}
int32_t FaultInjectingFile::Size() { return Injected() ? 0 : Pass(inner_->Size()); }
void FaultInjectingFile::SetPosition(int32_t offset) {
  if (Injected()) return;
  inner_->SetPosition(offset);
  Pass();
}
bool FaultInjectingFile::AtEnd() { return Injected() ? true : Pass(inner_->AtEnd()); }
int32_t FaultInjectingFile::ReadBlock(void* buffer, int32_t count) {
  return Injected() ? 0 : Pass(inner_->ReadBlock(buffer, count));
}
int32_t FaultInjectingFile::WriteBlock(const void* buffer, int32_t count) {
  return Injected() ? 0 : Pass(inner_->WriteBlock(buffer, count));
}
void FaultInjectingFile::Cut() {
  if (Injected()) return;
  inner_->Cut();
  Pass();
}

void FaultInjectingFile::Reserve(int32_t size) {
  if (Injected()) return;
  inner_->Reserve(size);
  Pass();
}
// A query that leaves the pending code alone: not counted, never failed.
FileStamp FaultInjectingFile::Stamp() { return inner_->Stamp(); }

}  // namespace platform
