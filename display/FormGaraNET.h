#pragma once
// TFormGaraNET: the display program's race window. It is the timing program's race window
// without the timing: no decoder, no start countdown, no heat choice, no test run, no
// corrections, no printing, no receive log and no lap recovery; it stores nothing and sends
// nothing on the race stream. It follows the race that the timing program at `addrTime`
// streams (TCP 6634) and the free-practice feed there (TCP 6648), and shows the state of
// both links on the LED `AbLED1` and in the title of the total-time column.
#include "timing/race/FormGara.h"

namespace corvane::display {

class TFormGaraNET : public timing::TFormGara {
public:
    // The links of `peers` that send on the race stream or serve the timing program are
    // dropped; the race-stream and free-practice clients and the readers stay.
    explicit TFormGaraNET(timing::RaceWindowPeers peers, QWidget *parent = nullptr);

    intptr_t WndProc(const WinMessage &m) override;

    void FormShow() override;
    bool FormCloseQuery() override { return true; }
    void MsgRete(const WinMessage &m) override;
    void AzzeraGara() override;
    void FineGara() override;
    void IMG_stopTestClick(bool operatore = true) override;
    void PFL_timDownClick() override {}
    void PFL_timDownDblClick(bool ctrl = false) override;
    void TIM_downTimer() override;
    void ACT_impostaExecute() override;
    void RecuperaGara(uint32_t, int64_t) override {}

    // The LED's colour while lit ("#008000" green, "#FFFF00" yellow, "#00FF00" lime); empty
    // while it is out.
    QString ColoreLed() const;

private:
    static timing::RaceWindowPeers SoloDisplay(timing::RaceWindowPeers p);
    void Led(const QString &colore);
    void HintLed();
    bool ConnessoTime();
    bool ConnessoFree();

    // The end steps ran for the finished race on screen (the race-over sound plays once).
    bool fineMostrata_ = false;
};

}  // namespace corvane::display
