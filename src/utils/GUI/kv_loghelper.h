#pragma once
// Records which button or action the user chose: "Выбрано - [caption (name)]".
class QObject;

namespace kv {

class TLogHelper {
public:
  static void LogUA(QObject* sender);
};

}  // namespace kv
