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
        if (m.Vendor_Id <= 0xFFFF) {
            const Bacnet::TMessage again = Bacnet::Decode(Bacnet::Encode_I_Am(
                m.Instance, m.Max_Apdu, m.Segmentation, quint16(m.Vendor_Id), m.Source));
            FUZZ_CHECK(again.Type == Kind::I_Am && again.Instance == m.Instance &&
                       again.Max_Apdu == m.Max_Apdu && again.Vendor_Id == m.Vendor_Id &&
                       again.Source == m.Source);
        }
    }
    if (m.Type == Kind::I_Am_Router) {
        FUZZ_CHECK(!m.Networks.isEmpty() && m.Networks.size() * 2 < qsizetype(size));
        const Bacnet::TMessage again =
            Bacnet::Decode(Bacnet::Encode_I_Am_Router_To_Network(m.Networks));
        FUZZ_CHECK(again.Type == Kind::I_Am_Router && again.Networks == m.Networks);
    }
    // A source behind a router has a network and a MAC of a data link's length.
    FUZZ_CHECK(m.From_Remote_Network == m.Source.Routed());
    if (m.Source.Routed())
        FUZZ_CHECK(m.Source.Network != 0xFFFF && !m.Source.Mac.isEmpty() &&
                   m.Source.Mac.size() <= Bacnet::Max_Mac_Length);
    if (m.Type == Kind::Read_Property_Ack && m.Value_Is_Text) {
        // A decoded text is no longer than its bytes; one without a decoder is
        // named by its character set.
        FUZZ_CHECK(!m.Text_Decoded || m.Value_Text.size() < qsizetype(size));
        FUZZ_CHECK(m.Text_Decoded ||
                   m.Value_Text ==
                       QStringLiteral("(text in character set %1)").arg(m.Character_Set));
    }
    if (m.Type == Kind::Read_Property_Ack) {
        // An object of the identifier's 10 and 22 bits; octets no longer than the input.
        FUZZ_CHECK(m.Object.Type <= 1023 && m.Object.Instance <= Bacnet::Max_Instance);
        FUZZ_CHECK(m.Value.Object.Type <= 1023 && m.Value.Object.Instance <= Bacnet::Max_Instance);
        FUZZ_CHECK(m.Value.Octets.size() < qsizetype(size));
        FUZZ_CHECK(m.Value.Type != Bacnet::TValue::Kind::None);
    } else {
        FUZZ_CHECK(!m.Array_Index && m.Value.Type == Bacnet::TValue::Kind::None);
    }
    return 0;
}
