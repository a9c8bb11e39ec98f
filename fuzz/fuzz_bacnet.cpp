// The BACnet/IP reply reader: any datagram is read without going past its end,
// and what it accepts holds together.
#include "FuzzCommon.h"
#include "bacnet/Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A copy of exactly the input's bytes: a read past them is caught by ASan.
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    const Bacnet::TMessage m = Bacnet::Decode(datagram);
    using Kind = Bacnet::TMessage::Kind;
    FUZZ_CHECK((m.Type == Kind::Invalid) == !m.Problem.isEmpty());
    FUZZ_CHECK(m.Type == Kind::Invalid || size <= size_t(Bacnet::Max_Datagram));
    if (m.Type == Kind::I_Am) {
        FUZZ_CHECK(m.Instance <= Bacnet::Max_Instance && m.Segmentation <= 3);
        // An I-Am read back from its own encoding reads the same.
        if (m.Vendor_Id <= 0xFFFF && !m.From_Remote_Network) {
            const Bacnet::TMessage again = Bacnet::Decode(
                Bacnet::Encode_I_Am(m.Instance, m.Max_Apdu, m.Segmentation, quint16(m.Vendor_Id)));
            FUZZ_CHECK(again.Type == Kind::I_Am && again.Instance == m.Instance &&
                       again.Max_Apdu == m.Max_Apdu && again.Vendor_Id == m.Vendor_Id);
        }
    }
    if (m.Type == Kind::I_Am_Router) {
        FUZZ_CHECK(!m.Networks.isEmpty() && m.Networks.size() * 2 < qsizetype(size));
        const Bacnet::TMessage again =
            Bacnet::Decode(Bacnet::Encode_I_Am_Router_To_Network(m.Networks));
        FUZZ_CHECK(again.Type == Kind::I_Am_Router && again.Networks == m.Networks);
    }
    if (m.Type == Kind::Read_Property_Ack && m.Value_Is_Text)
        FUZZ_CHECK(m.Value_Text.size() < qsizetype(size));
    return 0;
}
