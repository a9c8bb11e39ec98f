// Placeholder until ICMP echo is built.
#include "UIcmp.h"
namespace {
class TNo_Pinger : public TIcmp_Pinger {
public:
    Reply Echo(const QString &, int, int, QString *error) override {
        if (error) *error = QStringLiteral("not available");
        return Reply::Error;
    }
};
std::unique_ptr<TIcmp_Pinger> &Slot() { static std::unique_ptr<TIcmp_Pinger> p; return p; }
}
// Refills an empty slot on demand, so after Set_Pinger(nullptr) the next call installs a
// TNo_Pinger.
TIcmp_Pinger &Current_Pinger() { if (!Slot()) Slot() = std::make_unique<TNo_Pinger>(); return *Slot(); }
// Destroys the previous pinger, so references from Current_Pinger must not outlive this call.
void Set_Pinger(std::unique_ptr<TIcmp_Pinger> pinger) { Slot() = std::move(pinger); }
