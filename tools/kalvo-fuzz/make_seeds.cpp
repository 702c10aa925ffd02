// kalvo-fuzz-seeds FOLDER: writes the starting corpus of every fuzz target into FOLDER/<target>,
// made by this program's own writers (the blob layouts, the configuration store, the pattern file)
// and by the devices' frame layouts. The CSV and exchange targets also start from real files that
// the test script copies in.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kv_config.h"
#include "kv_smintmatrix.h"
#include "kv_zlib.h"
#include "uBicControl.h"
#include "uBicControl_old.h"
#include "uCorrelator.h"
#include "uStreamHelper.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

fs::path gRoot;

void Write(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path dir = gRoot / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
}

template <class TWriter>
std::string Bytes(TWriter&& write) {
  std::ostringstream out(std::ios::binary);
  write(out);
  return out.str();
}

// 12 leads of a few beats, the recorded ones varied.
TSmintM Ecg(size_t leads, size_t n) {
  TSmintM m(leads, TSmintV(n));
  for (size_t l = 0; l < leads; ++l)
    for (size_t s = 0; s < n; ++s)
      m[l][s] = static_cast<int16_t>(std::lround(300 * std::sin(0.05 * static_cast<double>(s * (l + 1)))));
  return m;
}

void Blobs() {
  // The first byte picks the layout in the blob target: matrix, conclusion, heart-rate record, trend,
  // recognition record, rhythms, integer array, stored (zlib) column.
  const auto seed = [](char layout, const std::string& name, const std::string& bytes) {
    Write("blob", name, std::string(1, layout) + bytes);
  };
  const std::string matrix = Bytes([](auto& o) { TSmintMatrix::ToStream(Ecg(12, 40), o); });
  seed(0, "matrix12", matrix);
  seed(0, "matrix8", Bytes([](auto& o) { TSmintMatrix::ToStream(TSmintMatrix::Convert12ChannelsTo8(Ecg(12, 30)), o); }));
  TSmintM preview(3, TSmintV());
  preview[1] = Ecg(1, 25)[0];
  seed(0, "preview3", Bytes([&](auto& o) { TSmintMatrix::ToStream(preview, o); }));
  std::string old(8, '\0');
  old[0] = 3;  // 3 rows of 2 samples, the old layout
  old[4] = 2;
  old += std::string("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00", 12);
  seed(0, "old", old);
  seed(1, "conclusion", Bytes([](auto& o) {
         TStreamHelper::ToStream(std::vector<std::string>{"Ритм=синусовый", "", "ЧСС=72, \"норма\""}, o);
       }));
  TChSSRec rec;
  rec.RPos = {100, 480, 860};
  rec.RAmpl = {-400, -380, -410};
  rec.ComplexPos = {480};
  rec.AveragedPos = {480};
  rec.Count = 3;
  rec.ChSS = 79;
  rec.Valid = true;
  seed(2, "chss", Bytes([&](auto& o) { TStreamHelper::ToStream(rec, o); }));
  seed(3, "trend", Bytes([](auto& o) {
         TStreamHelper::ToStream(TChSSPointArrOld{CreateChSSPointOld(70, 0), CreateChSSPointOld(95, 120)}, o);
       }));
  TFRD frd;
  for (size_t l = 0; l < frd.Points.size(); ++l) {
    frd.Points[l].Center = 250;
    frd.Points[l].Lead = static_cast<int32_t>(l);
    frd.Measures[l].LenQRS = 90;
  }
  frd.ChSS = 72;
  frd.SPS = 41.5f;
  frd.SPSAltNorm = true;
  seed(4, "recognition", Bytes([&](auto& o) { TStreamHelper::ToStream(frd, o); }));
  TRhythmPoint r;
  r.StartPos = 1000;
  r.EndPos = 1500;
  r.Time = 0.25;
  seed(5, "rhythms", Bytes([&](auto& o) { ArrToStream(TRhythmPointV{r, r}, o); }));
  seed(6, "ints", Bytes([](auto& o) { TStreamHelper::ToStream(TIntV{1, -2, 3}, o); }));
  seed(7, "stored", ZCompress(matrix, 2));
}

void Config() {
  const fs::path file = gRoot / "kalvo-fuzz-seed.ini";
  fs::remove(file);
  {
    TKVConfig config(file.string());
    config.Save();
    config.SetOwner("ГБУЗ Городская больница №1\r\nкабинет функциональной диагностики");
    config.SetEcgSource("SERIAL");
    config.SetBicPortName("COM2");
    config.SetLastDoctorName("Петров П.П.");
    config.SetBicFinishReasons("Усталость\r\nДостигнута ЧСС");
  }
  std::ifstream in(file, std::ios::binary);
  Write("ini", "saved.ini", std::string(std::istreambuf_iterator<char>(in), {}));
  fs::remove(file);
  Write("ini", "hand.ini", "; comment\r\n[OPTIONS]\r\nECG_SOURCE = 'usb'\r\nCOMPRESSION_LEVEL=0x3\r\nECG_DURATION=-5\r\n"
                           "FILTER_VAL_LF=0,5\r\n[Окно]\r\nPOS_LEFT=10\r\n");
}

void SerialEcg() {
  // The first byte picks the read sizes; then frames with a little noise between them.
  std::string bytes(1, '\x5a');
  for (int k = 0; k < 40; ++k) {
    if (k % 7 == 3) bytes += "\x01\xAA";
    bytes += "\xAA\xBB\xCC";
    bytes += static_cast<char>(k);
    for (int i = 0; i < 8; ++i) {
      const auto v = static_cast<uint16_t>(static_cast<int16_t>(100 * i - 50 * k));
      bytes += static_cast<char>(v & 0xFF);
      bytes += static_cast<char>(v >> 8);
    }
  }
  bytes += "\xAA\xBB";  // a frame cut by the end
  Write("serial-ecg", "frames", bytes);
}

void Ergometers() {
  // Protocol 1: the first byte is the load set (x 5 W), then 11-byte frames reporting 60 W at 58 rpm.
  std::string v1(1, '\x0c');
  for (int k = 0; k < 6; ++k) {
    v1 += std::string("\x0E\x00\x12\x58\x00\x00\x00\x00\x00\x00\x00", 11);
    if (k == 2) v1 += std::string("\x00\x00", 2);  // a read that found nothing
  }
  Write("bic-v1", "frames", v1);
  // Protocol 2: noise, a state record, a confirmation.
  TBicStateRecord rec;
  rec.Flags = TBicStateRecord::kFlagKeyboardEnabled;
  rec.Power = 75;
  rec.Speed = 60;
  rec.StepElapsed = 30;
  rec.StepDuration = 180;
  rec.ChSS1 = 98;
  uint8_t packed[TBicStateRecord::kSize];
  rec.Pack(packed);
  std::string v2 = "\x01\xBB\x0B";
  v2 += std::string("\xAA\x0B\x0E", 3) + std::string(reinterpret_cast<const char*>(packed), sizeof packed);
  v2 += std::string("\xAA\x0C\x00", 3);
  Write("bic-v2", "record", v2);
}

void Patterns() {
  TCorrelator correlator;
  auto g = [](int i, double at, double width) { return std::exp(-(i - at) * (i - at) / (2 * width * width)); };
  for (int shape = 0; shape < 3; ++shape) {
    TSmintV c(500);
    for (int i = 0; i < 500; ++i)
      c[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(
          -40 * g(i, 150, 12) - 600 * g(i, 250 + 10 * shape, 5 + shape) + 150 * g(i, 265, 4) - 120 * g(i, 400, 25)));
    TWavePoints p;
    p.Center = 250;
    p.PEnd = 0.1f;
    p.QRSOnset = 0.16f;
    p.JPoint = 0.25f;
    p.TEnd = 0.6f;
    p.RPeak = 0.2f;
    p.Flags = 2 | 4;
    std::memcpy(p.QRSType.data(), "qRs", 3);
    p.Isoline = -3;
    p.Lead = 1;
    correlator.Train(c, p, 60 + 20 * shape);
  }
  const fs::path file = gRoot / "kalvo-fuzz-seed.crr";
  correlator.WriteFile(file.string());
  std::ifstream in(file, std::ios::binary);
  Write("patterns", "three.crr", std::string(std::istreambuf_iterator<char>(in), {}));
  fs::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kalvo-fuzz-seeds FOLDER\n";
    return 2;
  }
  try {
    gRoot = argv[1];
    fs::create_directories(gRoot);
    Blobs();
    Config();
    SerialEcg();
    Ergometers();
    Patterns();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
