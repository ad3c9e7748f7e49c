/*
 * Turns window events into changes of one ViewerApp and then into Ui calls. Keys, commands and
 * timer ticks change the view state, RenderFrame draws the canvas from it, and a repaint of the
 * image window brings the result to the screen. Scrolling, resizing and zooming leave the canvas
 * alone: they hand a ScrollRecord to SetScrollInfo, keep the position that comes back and move the
 * image window by it. CreateImageWindow is passed to the open functions as a callback and resets
 * both bars for the new canvas. ViewerShellHandlers, at the end, routes the shell's events here,
 * timers by their id.
 */
#include "viewer/main_window.h"

#include <algorithm>

#include "core/colouring.h"
#include "core/export.h"
#include "core/render.h"
#include "viewer/follow.h"
#include "viewer/open.h"

namespace vask {

namespace {

bool HasCanvas(const ViewerApp& app) { return app.state.pane.HasCanvas(); }

void RepaintImage(ViewerApp& app, Ui& ui) { ui.RepaintWindow(app.state.pane.childWindow); }

// The canvas is drawn before the repaint is asked for, so the paint finds the new picture.
void RenderAndRepaint(ViewerApp& app, Ui& ui, int phase) {
  RenderFrame(app.state, ui, phase);
  RepaintImage(app, ui);
}

// The visible length of one axis, used as the bar's page. With a margin of 10, a client 500 wide
// gives 480; a client 400 high with a status bar of 20 gives 360.
int HorizontalPage(const ViewerApp& app) { return app.clientWidth - 2 * kImageMargin; }
int VerticalPage(const ViewerApp& app) { return app.clientHeight - app.statusBarHeight - 2 * kImageMargin; }

// Follows the scroll positions with the image window, at the canvas size.
void PlaceImageWindow(ViewerApp& app, Ui& ui) {
  const ImagePane& pane = app.state.pane;
  if (pane.childWindow == kNoWindow || !pane.HasCanvas()) return;
  // Scrolling moves the whole child window inside the main one: at position 30 its left edge is at
  // 10 - 30 = -20. Positions are in screen pixels, so they already include the zoom.
  ui.MoveWindow(pane.childWindow, kImageMargin - app.hScrollPos, kImageMargin - app.vScrollPos,
                pane.InfoWidth() * app.zoom, pane.InfoHeight() * app.zoom, true);
}

void MeasureClient(ViewerApp& app, Ui& ui) {
  int w = 0, h = 0;
  // When the size cannot be read, the last known one stays in use.
  if (ui.GetClientSize(kMainWindow, w, h)) {
    app.clientWidth = w;
    app.clientHeight = h;
  }
}

// The result is not limited to the range: a line back from 4 gives -6. OnScroll passes it to
// SetScrollInfo and keeps the position returned from there.
int RequestedPosition(ViewerApp& app, int current, int request, int thumbPosition) {
  const int thumb = thumbPosition & 0xFFFF;  // the message carries it in 16 bits
  switch (request) {
    case kScrollLineLeft: return current - 10;
    case kScrollLineRight: return current + 10;
    case kScrollPageLeft: return current - 100;
    case kScrollPageRight: return current + 100;
    case kScrollThumbPosition: return thumb;
    case kScrollThumbTrack: app.thumbTracking = true; return thumb;
    // Among others the end-of-scroll request lands here. It moves nothing, but OnScroll has
    // cleared thumbTracking by then, so it brings the status bar back after a drag.
    default: return current;
  }
}

// Both bars are handled alike; only the record, the position and the page differ.
void OnScroll(ViewerApp& app, Ui& ui, ScrollBarKind bar, int request, int thumbPosition, bool fromControl) {
  if (!app.statusBarHidden) {
    ui.ShowStatusBar(false);
    app.statusBarHidden = true;
  }
  // Cleared before RequestedPosition, which sets it again for a track request only. Any other
  // request therefore counts as the end of a drag.
  app.thumbTracking = false;
  if (!fromControl) {
    const bool horizontal = bar == ScrollBarKind::horizontal;
    // A reference into app, so that storing the new position below is already seen by
    // PlaceImageWindow.
    int& position = horizontal ? app.hScrollPos : app.vScrollPos;
    ScrollRecord& record = horizontal ? app.hScroll : app.vScroll;
    const int wanted = RequestedPosition(app, position, request, thumbPosition);
    record.minimum = 0;
    // The range is filled in again on each request, from the image size at the current zoom.
    record.maximum = horizontal ? app.imageWidth : app.imageHeight;
    record.page = horizontal ? HorizontalPage(app) : VerticalPage(app);
    record.position = wanted;
    record.disableNoScroll = true;
    position = ui.SetScrollInfo(bar, record);
    PlaceImageWindow(app, ui);
  }
  // A thumb drag keeps the status bar out of the way until the drag ends.
  if (app.thumbTracking) return;
  if (app.statusBarHidden) {
    ui.ShowStatusBar(true);
    app.statusBarHidden = false;
  }
}

}  // namespace

// Has to run before OnCreate, which builds the window title from versionText.
void LoadViewerStrings(ViewerApp& app) {
  CopyText(app.state.versionText, kVersionTextCapacity, kViewerVersionText);
  CopyText(app.authorAddress, kAuthorAddressCapacity, kViewerAuthorAddress);
}

int OnCreate(ViewerApp& app, Ui& ui) {
  tchar title[kViewerTitleCapacity];
  BuildViewerTitle(title, std::size(title), app.state.versionText);
  ui.SetWindowTitle(kMainWindow, title);

  int w = 0, h = 0;
  // If the status bar cannot be measured, the default height in ViewerApp stays.
  if (ui.GetClientSize(kStatusBar, w, h)) app.statusBarHeight = h;
  app.state.Create(kMainWindow);
  // A path given on the command line wins over startKind.
  if (app.openGiven) return kCmdOpenGiven;
  // Kinds 1 to 3 map onto three consecutive command ids: 1 gives kViewerCmdOpenSpr, 3 gives that
  // id plus 2. OnCommand undoes the same sum to get the SpriteKind, so the ids must stay in that
  // order.
  if (app.startKind >= 1 && app.startKind <= 3) return kViewerCmdOpenSpr + (app.startKind - 1);
  return 0;
}

void OnStartUp(ViewerApp& app, Ui& ui) {
  // Comes first because both pages below are computed from the client size.
  MeasureClient(app, ui);
  app.hScroll = {0, 1, HorizontalPage(app), 0, true};
  app.hScrollPos = ui.SetScrollInfo(ScrollBarKind::horizontal, app.hScroll);
  app.vScroll = {0, 1, VerticalPage(app), 0, true};
  app.vScrollPos = ui.SetScrollInfo(ScrollBarKind::vertical, app.vScroll);
}

void OnDestroy(ViewerApp& app) {
  // Assigning a new vector gives the memory back; clear() would keep the capacity.
  app.state.pane.canvas = std::vector<std::uint8_t>();
  app.state.pane = ImagePane{};
  app.state.file.bytes = std::vector<std::uint8_t>();
  app.state.probeBytes = std::vector<std::uint8_t>();
}

void OnKeyDown(ViewerApp& app, Ui& ui, int virtualKey) {
  // Covers the whole handler, early returns included, since saving with F1 may run a modal loop.
  const FollowHold hold(app.holds);
  ViewState& v = app.state.view;
  switch (virtualKey) {
    case kVkLeft:
    case kVkRight: {
      // Stepping by hand ends playback even when there is no further frame to go to.
      StopPlayback(app, ui);
      const int next = v.currentFrame + (virtualKey == kVkLeft ? -1 : 1);
      // The keys stop at both ends, while playback wraps round. A frameCount of 0 also ends here,
      // for either key.
      if (next < 0 || next >= app.state.file.frameCount) return;
      v.currentFrame = next;
      if (HasCanvas(app)) {
        // A new frame starts in phase 0, so the next blink tick shows phase 1.
        v.blinkPhase = 0;
        RenderAndRepaint(app, ui, 0);
      }
      return;
    }
    case kVkUp: SelectScheme(app, ui, NextScheme(v.colouringIndex)); return;
    case kVkDown: SelectScheme(app, ui, PreviousScheme(v.colouringIndex)); return;
    case kVkF1:
      if (!HasCanvas(app)) return;
      // The file gets the dark background whatever the blink showed.
      v.blinkOn = 0;
      v.blinkPhase = 0;
      RenderFrame(app.state, ui, 0);
      SaveCanvasAsBmp(app.state, ui, kMainWindow);
      RepaintImage(app, ui);
      return;
    case kVkF2:
      if (!HasCanvas(app)) return;
      // Only switching off resets the phase; otherwise the steady picture could be left standing
      // in phase 1.
      if (v.blinkOn) v.blinkPhase = 0;
      v.blinkOn = v.blinkOn ? 0 : 1;
      // Blink and mask exclude each other: F2 and each blink tick clear the mask, F3 clears the
      // blink.
      v.maskOn = 0;
      RenderAndRepaint(app, ui, v.blinkPhase);
      return;
    case kVkF3:
      if (!HasCanvas(app)) return;
      v.maskOn = v.maskOn ? 0 : 1;
      v.blinkPhase = 0;
      v.blinkOn = 0;
      RenderAndRepaint(app, ui, 0);
      return;
    case kVkF4:
      if (!HasCanvas(app)) return;
      // Independent of blink and mask, so the current phase is drawn again.
      v.translucentOn = v.translucentOn ? 0 : 1;
      RenderAndRepaint(app, ui, v.blinkPhase);
      return;
    case kVkSpace:
      if (app.playing)
        StopPlayback(app, ui);
      else
        StartPlayback(app, ui);
      return;
    case kVkOemOpenBracket:
    case kVkOemCloseBracket: {
      const int step = virtualKey == kVkOemCloseBracket ? 1 : -1;
      const int fps = std::clamp(app.playbackFps + step, kMinPlaybackFps, kMaxPlaybackFps);
      // At either limit nothing changes, and a running timer is not started again.
      if (fps == app.playbackFps) return;
      app.playbackFps = fps;
      // While stopped, only the rate is stored and StartPlayback uses it later. The interval is in
      // whole milliseconds: 30 frames a second give 33, 11 give 90.
      if (app.playing) ui.StartTimer(kPlaybackTimerId, 1000 / fps);
      return;
    }
    default: break;
  }
  // Only keys not handled above get here; those act with or without Ctrl.
  if (!ui.IsKeyHeld(kVkControl)) return;
  switch (virtualKey) {
    case kVkOemPlus:
    case kVkAdd: SetZoom(app, ui, app.zoom + 1); return;
    case kVkOemMinus:
    case kVkSubtract: SetZoom(app, ui, app.zoom - 1); return;
    case kVk0:
    case kVkNumpad0: SetZoom(app, ui, 1); return;
    default: return;
  }
}

void SelectScheme(ViewerApp& app, Ui& ui, int index) {
  // Works without a container too: the first render after a load uses it.
  ViewState& v = app.state.view;
  // Any index may be passed: -1 becomes 0 and 41 becomes 40.
  v.colouringIndex = std::clamp(index, 0, kLastColouringIndex);
  if (HasCanvas(app)) RenderAndRepaint(app, ui, v.blinkPhase);
}

void OnCommand(ViewerApp& app, Ui& ui, int commandId) {
  const FollowHold hold(app.holds);
  switch (commandId) {
    case kViewerCmdHelp: {
      // The dialog is modal, so a local object lives long enough. It keeps only a pointer to the
      // text in app.
      HelpDialogProc proc(app.authorAddress);
      ui.RunModalDialog(kHelpDialogId, kMainWindow, proc);
      return;
    }
    case kViewerCmdOpenSpr:
    case kViewerCmdOpenGra:
    case kViewerCmdOpenEft: {
      // Relies on the three open commands having consecutive ids in the order of SpriteKind.
      const auto kind = static_cast<SpriteKind>(commandId - kViewerCmdOpenSpr);
      StopPlayback(app, ui);
      OpenContainer(app.state, ui, kind, [&app, &ui] { CreateImageWindow(app, ui); });
      // OpenContainer reports no result, so this also runs after a cancelled or refused open.
      FollowContainer(app, ui);
      return;
    }
    case kCmdOpenGiven:
      if (!app.openGiven) return;
      StopPlayback(app, ui);
      // A null path stands for a name the text type could not carry; OpenContainerAt answers it
      // with a box of its own.
      OpenContainerAt(app.state, ui, app.openPathCarried ? app.openPath.c_str() : nullptr,
                      [&app, &ui] { CreateImageWindow(app, ui); });
      FollowContainer(app, ui);
      return;
    default: return;
  }
}

void OnTimer(ViewerApp& app, Ui& ui) {
  ViewState& v = app.state.view;
  // Ticks that arrive while the blink is off are ignored, so F2 has no timer to start or stop.
  if (!v.blinkOn) return;
  v.blinkPhase = (v.blinkPhase + 1) % 2;
  v.maskOn = 0;
  RenderAndRepaint(app, ui, v.blinkPhase);
}

void OnPointerMoveMain(Ui& ui) { ui.SetStatusText(2, TX("")); }

void OnSize(ViewerApp& app, Ui& ui) {
  MeasureClient(app, ui);
  // Only the page and position are renewed; the range stays as the last open, scroll or zoom left
  // it. A larger page can leave less to scroll, so the returned position is kept and the image
  // window placed from it.
  app.hScroll.page = HorizontalPage(app);
  app.hScroll.position = app.hScrollPos;
  app.hScrollPos = ui.SetScrollInfo(ScrollBarKind::horizontal, app.hScroll);
  app.vScroll.page = VerticalPage(app);
  app.vScroll.position = app.vScrollPos;
  app.vScrollPos = ui.SetScrollInfo(ScrollBarKind::vertical, app.vScroll);
  PlaceImageWindow(app, ui);
  ui.StatusBarSizeChanged();
}

void OnHScroll(ViewerApp& app, Ui& ui, int request, int thumbPosition, bool fromControl) {
  OnScroll(app, ui, ScrollBarKind::horizontal, request, thumbPosition, fromControl);
}

void OnVScroll(ViewerApp& app, Ui& ui, int request, int thumbPosition, bool fromControl) {
  OnScroll(app, ui, ScrollBarKind::vertical, request, thumbPosition, fromControl);
}

// Expects the pane to hold the size of the new canvas and the previous image window to be gone, as
// the open functions arrange before calling it.
void CreateImageWindow(ViewerApp& app, Ui& ui) {
  ImagePane& pane = app.state.pane;
  PaneWindowLayout layout;
  layout.className = "img_data";
  layout.parent = pane.ownerWindow;
  layout.x = kImageMargin;
  layout.y = kImageMargin;
  layout.width = pane.InfoWidth() * app.zoom;
  layout.height = pane.InfoHeight() * app.zoom;
  // The same index that PaneCanvas answers with the canvas.
  layout.paneIndex = 0;
  pane.childWindow = ui.CreatePaneWindow(layout);
  // The zoom outlives the image window, so each new window has to be told about it.
  if (app.zoom != 1) ui.SetPaneZoom(pane.childWindow, app.zoom);

  int w = 0, h = 0;
  // Measured after the zoom is set, because the scroll ranges below count screen pixels.
  if (ui.GetClientSize(pane.childWindow, w, h)) {
    app.imageWidth = w;
    app.imageHeight = h;
  }
  app.hScrollPos = 0;
  app.vScrollPos = 0;
  app.hScroll = {0, app.imageWidth, HorizontalPage(app), 0, true};
  app.hScrollPos = ui.SetScrollInfo(ScrollBarKind::horizontal, app.hScroll);
  app.vScroll = {0, app.imageHeight, VerticalPage(app), 0, true};
  app.vScrollPos = ui.SetScrollInfo(ScrollBarKind::vertical, app.vScroll);
}

void OnImagePainted(Ui& ui) { ui.RepaintWindow(kStatusBar); }

// Coordinates are padded to three places: 5 and 12 give "(  5, 12)".
void OnImagePointerMove(Ui& ui, int x, int y) {
  tchar text[32];
  // The position arrives as two unsigned 16-bit halves.
  FormatText(text, std::size(text), TX("(%3d,%3d)"), {x & 0xFFFF, y & 0xFFFF});
  ui.SetStatusText(2, text);
}

// The 16-bit halves are cut out before dividing, so the quotient comes from the unsigned value. At
// zoom 4, screen pixel 27 is canvas pixel 6. SetZoom never stores a factor below 1, so there is no
// division by zero.
void OnImagePointerMove(const ViewerApp& app, Ui& ui, int x, int y) {
  OnImagePointerMove(ui, (x & 0xFFFF) / app.zoom, (y & 0xFFFF) / app.zoom);
}

// Scrolling and zooming keep separate remainders, so half a notch of one is not spent on the
// other.
void OnWheel(ViewerApp& app, Ui& ui, int delta, unsigned keys) {
  int& rest = (keys & kWheelControl) ? app.zoomWheelRest : app.wheelRest;
  // A turn the other way drops what was kept of the last one.
  if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0)) rest = 0;
  rest += delta;
  // Division truncates toward zero, so both directions work alike: two and a half notches give 2
  // and leave a half, minus two and a half give -2 and leave minus a half.
  const int notches = rest / kWheelNotch;
  rest -= notches * kWheelNotch;
  if (notches == 0) return;
  if (keys & kWheelControl) {
    SetZoom(app, ui, app.zoom + notches);
    return;
  }
  // Away from the user scrolls up (or left): the line-back request.
  const int request = notches > 0 ? kScrollLineLeft : kScrollLineRight;
  // Two notches make 2 * 3 = 6 line requests, which is 60 pixels at 10 a line.
  const int lines = (notches > 0 ? notches : -notches) * kWheelLines;
  for (int i = 0; i < lines; ++i) {
    if (keys & kWheelShift)
      OnHScroll(app, ui, request, 0);
    else
      OnVScroll(app, ui, request, 0);
  }
}

void SetZoom(ViewerApp& app, Ui& ui, int factor) {
  factor = std::clamp(factor, kMinZoom, kMaxZoom);
  if (factor == app.zoom) return;
  // Needed to scale the scroll positions below. Going from 2 to 3, position 30 becomes 30 * 3 / 2
  // = 45, which is canvas pixel 15 both times. Multiplying first keeps the integer division from
  // losing more than the last fraction.
  const int was = app.zoom;
  // Stored before the check for an image, so a zoom chosen with nothing open applies to the next
  // image window.
  app.zoom = factor;
  const ImagePane& pane = app.state.pane;
  if (pane.childWindow == kNoWindow || !pane.HasCanvas()) return;
  ui.SetPaneZoom(pane.childWindow, factor);
  app.imageWidth = pane.InfoWidth() * factor;
  app.imageHeight = pane.InfoHeight() * factor;
  // The canvas pixel at the top left stays there, as far as the ranges allow.
  app.hScroll = {0, app.imageWidth, HorizontalPage(app), app.hScrollPos * factor / was, true};
  app.hScrollPos = ui.SetScrollInfo(ScrollBarKind::horizontal, app.hScroll);
  app.vScroll = {0, app.imageHeight, VerticalPage(app), app.vScrollPos * factor / was, true};
  app.vScrollPos = ui.SetScrollInfo(ScrollBarKind::vertical, app.vScroll);
  PlaceImageWindow(app, ui);
}

void StartPlayback(ViewerApp& app, Ui& ui) {
  // A second start is ignored, so the timer is not started anew while playing.
  if (app.playing || !HasCanvas(app)) return;
  app.playing = true;
  ui.StartTimer(kPlaybackTimerId, 1000 / app.playbackFps);
}

void StopPlayback(ViewerApp& app, Ui& ui) {
  if (!app.playing) return;
  app.playing = false;
  ui.StopTimer(kPlaybackTimerId);
}

void OnPlaybackTick(ViewerApp& app, Ui& ui) {
  // Drops a tick that arrives after playback was stopped.
  if (!app.playing) return;
  if (!HasCanvas(app)) {
    StopPlayback(app, ui);
    return;
  }
  ViewState& v = app.state.view;
  const int next = v.currentFrame + 1;
  // With three frames the order is 0, 1, 2, 0. A single frame is simply drawn again.
  v.currentFrame = next < app.state.file.frameCount ? next : 0;
  v.blinkPhase = 0;
  RenderAndRepaint(app, ui, 0);
}

void OnDropFiles(ViewerApp& app, Ui& ui, std::span<const tchar* const> paths) {
  if (paths.empty()) return;
  const FollowHold hold(app.holds);
  StopPlayback(app, ui);
  // Further dropped paths are ignored.
  OpenContainerAt(app.state, ui, paths.front(), [&app, &ui] { CreateImageWindow(app, ui); });
  FollowContainer(app, ui);
}

bool HelpDialogProc::OnInit(DialogControls& controls) {
  controls.SetItemText(kAuthorAddressControl, address_);
  return false;  // no initial focus
}

bool HelpDialogProc::OnCommand(DialogControls& controls, std::uint32_t param) {
  // The whole 32-bit value has to equal the id; the same id with other high bits is left
  // unhandled.
  if (param != static_cast<std::uint32_t>(kIdCancel)) return false;
  controls.EndDialog(1);
  return true;
}

void ViewerShellHandlers::OnScroll(Ui& ui, ScrollBarKind bar, int request, int thumbPosition) {
  if (bar == ScrollBarKind::horizontal)
    OnHScroll(app_, ui, request, thumbPosition);
  else
    OnVScroll(app_, ui, request, thumbPosition);
}

void ViewerShellHandlers::OnTimer(Ui& ui, int timerId) {
  switch (timerId) {
    case kPlaybackTimerId: OnPlaybackTick(app_, ui); return;
    case kFollowTimerId: OnContainerFollowTick(app_, ui); return;
    case kFollowMessageTimerId: EndFollowMessage(ui, kFollowMessageTimerId); return;
    // Every other id counts as the blink timer. The qualifier is needed because this method hides
    // the free function of the same name.
    default: vask::OnTimer(app_, ui); return;
  }
}

void ViewerShellHandlers::OnFileChanged(Ui& ui, int watchId) {
  if (watchId == kContainerWatchId) OnContainerChanged(app_, ui);
}

// The span points into the canvas vector, so it is valid only until an open, a reload or OnDestroy
// replaces that vector. Other pane indexes get an empty span.
std::span<const std::uint8_t> ViewerShellHandlers::PaneCanvas(int paneIndex) {
  if (paneIndex != 0) return {};
  return app_.state.pane.canvas;
}

}  // namespace vask
