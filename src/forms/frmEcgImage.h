#pragma once
// The ECG image frames: a widget that shows the image of the drawing layer at the screen's true
// resolution, feeds it its size and the mouse, and tells the window which popup the operator asked
// for. The live frame is drawn by the storage's draw thread into the image and only asks for a
// repaint; it never touches the widget off the user-interface thread.
#include <QWidget>
#include <atomic>
#include <memory>

#include "uChartMeasureDist.h"
#include "uEcgLiveImage.h"
#include "uEcgStaticImage.h"

namespace kv {

class TEcgImageBaseFrame : public QWidget {
  Q_OBJECT
 public:
  ~TEcgImageBaseFrame() override;
  // Binds the image to the model's view settings (null: none).
  void AssignModel(TExamModel* model);
  TEcgImage& Image() { return *FImage; }
  // Pixels per inch of the screen the frame is on, vertically.
  double ScreenDpi() const;

 signals:
  // The lead-group editor of the ECG area ("Отведения"), the lead chooser of the complex panel
  // ("Выбор отведения"), the lead-group editor of the averaged-complex panel; at the pointer.
  void leadGroupEditorRequested(QPoint globalPos);
  void leadChooserRequested(QPoint globalPos);
  void mLeadGroupEditorRequested(QPoint globalPos);

 protected:
  TEcgImageBaseFrame(std::unique_ptr<TEcgImage> image, QWidget* parent);
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // A left press in the ECG area of a stored examination.
  virtual void StartDrag(int /*x*/) {}

 private:
  std::unique_ptr<TEcgImage> FImage;
  std::atomic<bool> FUpdatePosted{false};
};

class TEcgImageRTFrame : public TEcgImageBaseFrame {
  Q_OBJECT
 public:
  explicit TEcgImageRTFrame(QWidget* parent = nullptr);
  TEcgLiveImage& Live() { return static_cast<TEcgLiveImage&>(Image()); }
  // The storage's draw callback: context is the frame. Draw thread.
  static void DrawCallback(void* context, const TSmintM& block, TDateTime time);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TEcgImageStaticFrame : public TEcgImageBaseFrame {
  Q_OBJECT
 public:
  explicit TEcgImageStaticFrame(QWidget* parent = nullptr);
  TEcgStaticImage& Static() { return static_cast<TEcgStaticImage&>(Image()); }
  TChartMeasureDist& Rulers() { return FRulers; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void StartDrag(int x) override { Static().BeginDrag(x); }

 private:
  TChartMeasureDist FRulers;
};

}  // namespace kv
