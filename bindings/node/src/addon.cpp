// SPDX-License-Identifier: MIT
// The native half of the package: liboxa's three functions over Node-API.
// It keeps the C interface's one rule, that a document goes back to
// oxa_free exactly once, and leaves the rest to the JavaScript side: a
// detection answers with the document, or with the status as a number,
// which lib/native.js turns into a DetectionError.
#include <napi.h>
#include <oxa.h>

#include <memory>

namespace {

// Owned from the moment oxa_detect_json returns, whatever its status (on a
// failure the library leaves null, which oxa_free accepts), and released
// when its holder goes, on every path.
using Document = std::unique_ptr<char, decltype(&oxa_free)>;

struct Detection {
  int status = OXA_ERROR_INTERNAL;
  Document document{nullptr, &oxa_free};
};

Detection detect() {
  Detection detection;
  char* raw = nullptr;
  detection.status = oxa_detect_json(&raw);
  detection.document.reset(raw);
  return detection;
}

// The document as a string of one character per byte (Latin-1): the library
// writes printable ASCII only, and a byte beyond it reaches the JavaScript
// side as itself, to be refused there, instead of being replaced as a UTF-8
// decoder would. Without a document, the status.
napi_status answer(napi_env env, const Detection& detection, napi_value* result) {
  if (detection.status != OXA_OK || !detection.document) {
    return napi_create_int32(env, detection.status, result);
  }
  return napi_create_string_latin1(env, detection.document.get(), NAPI_AUTO_LENGTH, result);
}

Napi::Value detect_json_sync(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  napi_value result = nullptr;
  NAPI_THROW_IF_FAILED(env, answer(env, detect(), &result), Napi::Value());
  return Napi::Value(env, result);
}

// One detection on a thread of libuv's pool; the promise is settled on the
// main thread. The document is freed with the worker, after OnOK, or when
// Node.js tears the worker down without running it to the end.
class DetectWorker final : public Napi::AsyncWorker {
 public:
  explicit DetectWorker(const Napi::Env& env)
      : Napi::AsyncWorker(env, "oxa.detect"), deferred_(Napi::Promise::Deferred::New(env)) {}

  Napi::Promise promise() const { return deferred_.Promise(); }

 protected:
  void Execute() override { detection_ = detect(); }

  void OnOK() override {
    const Napi::Env env = Env();
    napi_value result = nullptr;
    if (answer(env, detection_, &result) == napi_ok) {
      deferred_.Resolve(Napi::Value(env, result));
    } else {
      deferred_.Reject(Napi::Error::New(env).Value());
    }
  }

 private:
  Napi::Promise::Deferred deferred_;
  Detection detection_;
};

Napi::Value detect_json(const Napi::CallbackInfo& info) {
  auto* worker = new DetectWorker(info.Env());  // deletes itself once settled
  const Napi::Promise promise = worker->promise();
  worker->Queue();
  return promise;
}

Napi::Value version(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  const char* text = oxa_version();
  if (text == nullptr) return env.Null();
  napi_value result = nullptr;
  NAPI_THROW_IF_FAILED(env, napi_create_string_latin1(env, text, NAPI_AUTO_LENGTH, &result), Napi::Value());
  return Napi::Value(env, result);
}

Napi::Object init(Napi::Env env, Napi::Object exports) {
  exports.Set("detectJsonSync", Napi::Function::New(env, detect_json_sync, "detectJsonSync"));
  exports.Set("detectJson", Napi::Function::New(env, detect_json, "detectJson"));
  exports.Set("version", Napi::Function::New(env, version, "version"));
  return exports;
}

}  // namespace

NODE_API_MODULE(oxa, init)
