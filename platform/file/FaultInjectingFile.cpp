#include "platform/file/FaultInjectingFile.h"

namespace platform {

FaultInjectingFile::FaultInjectingFile(std::unique_ptr<File> inner)
    : FaultInjectingFile(std::move(inner), std::make_shared<Plan>()) {}

FaultInjectingFile::FaultInjectingFile(std::unique_ptr<File> inner, std::shared_ptr<Plan> plan)
    : inner_(std::move(inner)), plan_(std::move(plan)) {}

void FaultInjectingFile::FailAt(int64_t k, int code) { plan_->failures[plan_->operations + k] = code; }

void FaultInjectingFile::CrashAtWrite(int64_t k) { plan_->crash_at = plan_->writes + k; }

bool FaultInjectingFile::Injected() {
  if (plan_->crashed) throw SimulatedCrash{};
  const auto it = plan_->failures.find(++plan_->operations);
  if (it == plan_->failures.end()) return false;
  Fail(it->second);
  plan_->failures.erase(it);
  return true;
}

bool FaultInjectingFile::DiesHere() {
  if (plan_->crashed) throw SimulatedCrash{};
  if (++plan_->writes != plan_->crash_at) return false;
  plan_->crashed = true;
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
  if (DiesHere()) throw SimulatedCrash{};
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
  if (Injected()) return 0;
  if (DiesHere()) {
    inner_->WriteBlock(buffer, count / 2);
    throw SimulatedCrash{};
  }
  return Pass(inner_->WriteBlock(buffer, count));
}
void FaultInjectingFile::Cut() {
  if (Injected()) return;
  if (DiesHere()) throw SimulatedCrash{};
  inner_->Cut();
  Pass();
}

void FaultInjectingFile::Reserve(int32_t size) {
  if (Injected()) return;
  if (DiesHere()) throw SimulatedCrash{};
  inner_->Reserve(size);
  Pass();
}
// A query that leaves the pending code alone: not counted, never failed.
FileStamp FaultInjectingFile::Stamp() { return inner_->Stamp(); }

void FaultInjectingFile::Sync() {
  if (Injected()) return;
  if (DiesHere()) throw SimulatedCrash{};
  inner_->Sync();
  Pass();
}
void FaultInjectingFile::Remove() {
  if (Injected()) return;
  if (DiesHere()) throw SimulatedCrash{};
  inner_->Remove();
  Pass();
}

std::unique_ptr<File> FaultInjectingFile::NewFile() {
  std::unique_ptr<File> inner = inner_->NewFile();
  if (!inner) return nullptr;
  return std::unique_ptr<File>(new FaultInjectingFile(std::move(inner), plan_));
}

}  // namespace platform
