#pragma once
// The component base the program's forms and non-visual components share:
// an owner that frees what it owns, a name, events, and removal notices.
#include <functional>
#include <string>
#include <vector>

namespace vcl {

class TComponent;

// An event is set or unset; it is called with the component as sender.
using TNotifyEvent = std::function<void(TComponent* Sender)>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Shift state as a bit set.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16,
                      ssMiddle = 32, ssDouble = 64;

using TMouseEvent =
    std::function<void(TComponent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TComponent* Sender, TShiftState Shift, int X, int Y)>;

enum class TOperation { opInsert, opRemove };

class TComponent {
 public:
  // The owner (may be null) takes the new component and frees it with itself.
  explicit TComponent(TComponent* AOwner);
  // Leaves the owner, which tells the owner's other components (opRemove),
  // after freeing everything this component owns.
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(static_cast<size_t>(Index)); }

  // A notice that AComponent is being inserted into or removed from this
  // component's owner; the base passes it on to every owned component.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 protected:
  // Frees the owned components, last first, without removal notices, as an
  // owner does when it goes. Forms call it before releasing their window.
  void DestroyComponents();

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;  // owned
  std::string FName;
  bool FDestroyingChildren = false;
};

}  // namespace vcl
