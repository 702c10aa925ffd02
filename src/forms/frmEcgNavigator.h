#pragma once
// The ECG navigator of the stored-examination viewer (TEcgNavigatorFrame): the preview lead of the
// whole examination, page by page, with the ECG area's visible window in lime. A press outside the
// window moves it there, a drag moves it, the two step buttons move it by its own length (again
// after a second while held, then every 200 ms), and the scroll bar turns the pages.
#include <QWidget>

#include "uEcgNavigatorImage.h"

class QScrollBar;
class QToolButton;

namespace kv {

class TExamModel;

class TEcgNavigatorStrip : public QWidget {
  Q_OBJECT
 public:
  explicit TEcgNavigatorStrip(QWidget* parent);

 signals:
  void pressed(int x);
  void dragged(int x);
  void released(int x);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class TEcgNavigatorFrame;
  const TEcgNavigatorImage* FImage = nullptr;
  const int32_t* FPageStart = nullptr;
  int FDragX = -1;  // the x of the dragged window's left edge
};

class TEcgNavigatorFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSmallStep = 500;

  explicit TEcgNavigatorFrame(QWidget* parent = nullptr);
  ~TEcgNavigatorFrame() override;

  void SetModel(TExamModel* model);
  // Redraws; without keepPosition the page goes back to the start.
  void Reset(bool keepPosition);
  int32_t PageStart() const { return FPageStart; }
  int32_t Page() const;
  const TEcgNavigatorImage& Image() const { return FImage; }

  TEcgNavigatorStrip* pbStrip;
  QScrollBar* sbPage;
  QToolButton* btnBack;
  QToolButton* btnForward;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnModelChanged();
  void UpdateScrollBar();
  void SetPageStart(int32_t start);
  // Moves the visible window to start at pos (clamped to the data).
  void MoveWindowTo(int32_t pos);
  void Step(int direction);

  TEcgNavigatorImage FImage;
  TExamModel* FModel = nullptr;
  int32_t FPageStart = 0;
  int FGrab = 0;  // px from the window's left edge to where the drag took it
  bool FUpdating = false;
};

}  // namespace kv
