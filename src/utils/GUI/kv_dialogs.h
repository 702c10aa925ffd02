#pragma once
// File dialogs that start in the folder of the proposed file name.
#include <string>
#include <vector>

namespace kv {

class TKVDialog {
public:
  // filter in Qt form: "CSV (*.csv);;Все файлы (*)". True and the chosen name on confirmation.
  static bool ExecuteOpenDlg(const std::string& title, const std::string& filter, std::string& fileName,
                             const std::string& defaultExt = {});
  static bool ExecuteOpenDlgMulti(const std::string& title, const std::string& filter, const std::string& folder,
                                  std::vector<std::string>& fileNames);
  static bool ExecuteSaveDlg(const std::string& title, const std::string& filter, std::string& fileName,
                             const std::string& defaultExt = {});
};

}  // namespace kv
