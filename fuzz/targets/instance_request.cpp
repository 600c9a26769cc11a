// The single-instance channel: what another start of the program sends.
// Property: a request is accepted only as one of the three line forms and never with
// a line longer than the limit; the verdict depends only on the bytes the server
// peeks at, and no prefix of an accepted request was ever refused (the server hangs
// up on the first refusal).

#include "fuzzcheck.h"

#include "app/singleinstance.h"

using velmo::InstanceRequest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray received = fuzz_bytes(data, size);
    QByteArray token;
    const InstanceRequest request = velmo::parse_instance_request(received, &token);
    const int end = received.indexOf('\n');

    FUZZ_CHECK(velmo::parse_instance_request(received.left(velmo::MAX_REQUEST_BYTES)) == request);
    if (request == InstanceRequest::Incomplete) {
        FUZZ_CHECK(end < 0 && received.size() < velmo::MAX_REQUEST_BYTES);
        return 0;
    }
    if (request == InstanceRequest::Invalid)
        return 0;

    FUZZ_CHECK(end >= 0 && end + 1 <= velmo::MAX_REQUEST_BYTES);
    const QByteArray line = received.left(end + 1);
    if (request == InstanceRequest::Ping) {
        FUZZ_CHECK(line == "ping\n" && token.isEmpty());
    } else if (token.isEmpty()) {
        FUZZ_CHECK(line == "show\n");
    } else {
        FUZZ_CHECK(line == "show " + token + "\n");
        FUZZ_CHECK(token.size() <= velmo::MAX_ACTIVATION_TOKEN_BYTES);
        for (const char c : token)
            FUZZ_CHECK(c > ' ' && c < 127 && c != '"' && c != '\\');
    }
    for (int k = 0; k <= end; ++k) {
        const InstanceRequest partial = velmo::parse_instance_request(received.left(k));
        FUZZ_CHECK(partial == InstanceRequest::Incomplete);
    }
    return 0;
}
