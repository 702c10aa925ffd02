#pragma once
// A CSV recording played as an electrocardiograph (testing and demonstrations): one line per
// sample moment, 12 ";"-separated integers in the lead order I, II, III, aVR, aVL, aVF, V1..V6.
// The first 15,000 rows (30 s) are played in a loop, a block of 12 x 20 every 40 ms, values as
// they stand in the file.
#include <string>
#include <vector>

#include "uEcgSource.h"

namespace kv {

class TFileEcgSource : public TEcgSource {
 public:
  static constexpr int kLoopRows = 15000;

  TFileEcgSource();
  ~TFileEcgSource() override;

  void ThreadProcTact() override;
  // Full names of the "*.csv" files in the folder "db" beside the program.
  bool GetAvailableDevices(std::vector<std::string>& list) override;
  // Reads the recording. A file that cannot be read, or holds fewer than 15,000 rows or fewer than
  // 12 columns, raises TEcgSourceException naming the file and the reason; the source stays closed.
  void Connect(const std::string& fileName) override;
  void Disconnect() override {}
  bool IsConnected() const override { return !FData.empty(); }
  void GetName(std::string& name) const override { name = "CVS File"; }
  void GetPort(std::string& port) const override { port = FFileName; }
  bool GetPassword(std::string& text) override;
  bool GetManufactureInfo(std::string& text) override;
  void Reset() override {}
  void Start(TEcgDataCallback callback, void* context) override;
  void Stop() override;

 private:
  std::string FFileName;
  TSmintM FData;
  TSmintM FBlock;
  int FRow = 0;
  uint32_t FLastPassEnd = 0;
  bool FHaveLastPass = false;
};

}  // namespace kv
