// The one-shot AES, DES and AES-128 calls, and the cipher contexts of AES(...) and
// DES(...): encryptor() and decryptor() over the C streams.
#include <string>

#include "Support.h"
#include "ZelFamilies.h"

namespace zelpy {
namespace {

using zel::families::AesModeOf;
using zel::families::AesPaddingOf;

// The paddings as the package's messages name them, by their C values.
const char* const kPaddingNames[] = {"no", "zeros", "PKCS", "one-and-zeros", "default"};

// The checked AES arguments of a call. The lookups below dereference their result and index
// kPaddingNames unchecked, so `mode` must lie in 0..3 and `padding` in 0..4: either Read has
// succeeded or, as in Context::FinalizeEmpty, the values come from an earlier Read.
struct AesSettings {
  int mode = 0;
  int padding = 0;
  Key key;

  // Returns false with a Python exception set at the first bad argument, in the order mode,
  // padding, key; the object must not be used then.
  bool Read(PyObject* m, PyObject* p, PyObject* k) {
    // The range checks work on long long, so a large Python integer is refused before the cast to
    // int could wrap it into the valid range.
    long long mode64 = 0, padding64 = 0;
    if (!IntIn(m, ZEL_AES_ECB, ZEL_AES_OFB, "an AES mode", mode64) ||
        !IntIn(p, ZEL_AES_NO_PADDING, ZEL_AES_DEFAULT_PADDING, "an AES padding", padding64)) {
      return false;
    }
    mode = static_cast<int>(mode64);
    padding = static_cast<int>(padding64);
    return key.Read(k, 16, "AES");
  }

  // ECB and CBC under a padding that records the length: an empty message still has a
  // ciphertext, this padding block alone, as the tool and other libraries give; null
  // elsewhere.
  [[nodiscard]] const char* EmptyBlock() const {
    return zel::families::EmptyMessageBlock(*AesModeOf(mode), *AesPaddingOf(padding));
  }
  // PaddingBlock may be called only where this is true, because it passes EmptyBlock() on as the
  // data to encrypt.
  [[nodiscard]] bool EmptyHasCiphertext() const { return EmptyBlock() != nullptr; }

  // For error messages only; padding 2, for example, ends the text in "with PKCS padding".
  [[nodiscard]] std::string Name() const {
    return std::string("AES-") + AesModeOf(mode)->label + " with " + kPaddingNames[padding] + " padding";
  }
};

struct DesSettings {
  int variant = 0;
  Key key;

  // The variant has to be settled before the key is read, since it decides the key length: 8 bytes
  // for ZEL_DES, 16 for ZEL_DES2, 24 for ZEL_DES3. Both triple variants share one name in key
  // errors.
  bool Read(PyObject* v, PyObject* k) {
    long long variant64 = 0;
    if (!IntIn(v, ZEL_DES, ZEL_DES3, "a DES variant", variant64)) return false;
    variant = static_cast<int>(variant64);
    return key.Read(k, zel::families::DesVariantOf(variant)->keyLength, variant == ZEL_DES ? "DES" : "triple DES");
  }
};

// The ciphertext of an empty message where it has one: its padding block, ciphered alone
// without padding.
PyObject* PaddingBlock(const AesSettings& s, const char* function) {
  unsigned char* out = nullptr;
  std::size_t length = 0, filler = 0;
  // ZEL_AES_NO_PADDING is needed because the block is already the padding. Under s.padding the 16
  // bytes would count as a message and get a padding block of their own, 32 bytes in all. The
  // filler count returned here is dropped; callers report 16 themselves.
  if (!Check(zel_aes_encrypt(s.mode, ZEL_AES_NO_PADDING, s.key.get(), s.EmptyBlock(), zel::families::kAesBlockSize,
                             &out, &length, &filler),
             function)) {
    return nullptr;
  }
  return TakeBytes(out, length);
}

// (ciphertext, filler count) of a one-shot encryption `call(&out, &length, &filler)`.
template <typename Call>
PyObject* Encrypted(const Input& in, const char* function, Call&& call) {
  unsigned char* out = nullptr;
  std::size_t length = 0, filler = 0;
  // For large input the call runs without the GIL, so `call` may touch only C data: the key and
  // buffer pointers held by the caller's locals, which outlive this call.
  const int rc = WithoutGil(in.Large(), [&] { return call(&out, &length, &filler); });
  // The C functions write through their output pointers only on RESULT_OK, so after a failure
  // there is no buffer to release.
  if (!Check(rc, function)) return nullptr;
  // "N" hands the new bytes object over to the tuple without another reference. If TakeBytes gives
  // null, Py_BuildValue returns null too and the exception already set stands.
  return Py_BuildValue("(NK)", TakeBytes(out, length), static_cast<unsigned long long>(filler));
}

// The bytes of a one-shot `call(&out, &length)`.
template <typename Call>
PyObject* Output(const Input& in, const char* function, Call&& call) {
  unsigned char* out = nullptr;
  std::size_t length = 0;
  const int rc = WithoutGil(in.Large(), [&] { return call(&out, &length); });
  if (!Check(rc, function)) return nullptr;
  return TakeBytes(out, length);
}

// ---- One-shot calls -------------------------------------------------------------------

// aes_encrypt(mode, padding, data, key)
PyObject* AesEncrypt(PyObject*, PyObject* const* args, Py_ssize_t n) {
  AesSettings s;
  Input in;
  // The settings are read before the data, so a bad mode, padding or key is reported even when the
  // data is bad as well.
  if (!ArgCount("aes_encrypt", n, 4) || !s.Read(args[0], args[1], args[3]) || !in.Read(args[2])) return nullptr;
  // Handled here because zel_aes_encrypt refuses a length of 0 whatever the padding.
  if (in.size() == 0) {
    if (!s.EmptyHasCiphertext())
      return RefuseEmpty("zel_aes_encrypt", s.Name() + " has no ciphertext for an empty message");
    // The filler count is 16 because the whole block is padding: removing 16 of its 16 bytes gives
    // back the empty message.
    return Py_BuildValue("(Ni)", PaddingBlock(s, "zel_aes_encrypt"), 16);
  }
  // The pack `out` receives the addresses that Encrypted passes (&out, &length, &filler) and
  // appends them to the C call's arguments; in Output it holds two.
  return Encrypted(in, "zel_aes_encrypt", [&](auto... out) {
    return zel_aes_encrypt(s.mode, s.padding, s.key.get(), in.data(), in.size(), out...);
  });
}

// aes_decrypt(mode, padding, data, filler_count, key)
PyObject* AesDecrypt(PyObject*, PyObject* const* args, Py_ssize_t n) {
  AesSettings s;
  Input in;
  std::size_t filler = 0;
  if (!ArgCount("aes_decrypt", n, 5) || !s.Read(args[0], args[1], args[4]) || !in.Read(args[2]) ||
      !SizeArgument(args[3], "filler_count", filler)) {
    return nullptr;
  }
  if (in.size() == 0) return RefuseEmpty("zel_aes_decrypt", "no AES ciphertext is empty");
  // The filler count goes to the C function unchecked beyond its conversion to size_t; a count
  // that does not fit the data comes back as a result code.
  return Output(in, "zel_aes_decrypt", [&](auto... out) {
    return zel_aes_decrypt(s.mode, s.padding, s.key.get(), in.data(), in.size(), filler, out...);
  });
}

// aes_decrypt_exact(mode, padding, data, key)
PyObject* AesDecryptExact(PyObject*, PyObject* const* args, Py_ssize_t n) {
  AesSettings s;
  Input in;
  if (!ArgCount("aes_decrypt_exact", n, 4) || !s.Read(args[0], args[1], args[3]) || !in.Read(args[2])) {
    return nullptr;
  }
  if (in.size() == 0) return RefuseEmpty("zel_aes_decrypt_exact", "no AES ciphertext is empty");
  // CFB, OFB and the paddings that record no length are not filtered here; zel_aes_decrypt_exact
  // refuses them with RESULT_INVALID_PARAM.
  return Output(in, "zel_aes_decrypt_exact", [&](auto... out) {
    return zel_aes_decrypt_exact(s.mode, s.padding, s.key.get(), in.data(), in.size(), out...);
  });
}

// des_encrypt(variant, data, key)
PyObject* DesEncrypt(PyObject*, PyObject* const* args, Py_ssize_t n) {
  DesSettings s;
  Input in;
  if (!ArgCount("des_encrypt", n, 3) || !s.Read(args[0], args[2]) || !in.Read(args[1])) return nullptr;
  if (in.size() == 0) return RefuseEmpty("zel_des_encrypt", "DES has no ciphertext for an empty message");
  // The last block is completed with zero bytes, so 5 bytes of data become 8 bytes of ciphertext
  // with a filler count of 3. The caller must keep that count to get the exact message back.
  return Encrypted(in, "zel_des_encrypt",
                   [&](auto... out) { return zel_des_encrypt(s.variant, s.key.get(), in.data(), in.size(), out...); });
}

// des_decrypt(variant, data, filler_count, key)
PyObject* DesDecrypt(PyObject*, PyObject* const* args, Py_ssize_t n) {
  DesSettings s;
  Input in;
  std::size_t filler = 0;
  if (!ArgCount("des_decrypt", n, 4) || !s.Read(args[0], args[3]) || !in.Read(args[1]) ||
      !SizeArgument(args[2], "filler_count", filler)) {
    return nullptr;
  }
  if (in.size() == 0) return RefuseEmpty("zel_des_decrypt", "no DES ciphertext is empty");
  // Zero filler cannot be told from zeros that belong to the message, so the length comes from
  // `filler` alone: 8 bytes of ciphertext with a count of 3 give 5 bytes.
  return Output(in, "zel_des_decrypt", [&](auto... out) {
    return zel_des_decrypt(s.variant, s.key.get(), in.data(), in.size(), filler, out...);
  });
}

// aes128_encrypt(data, key) and aes128_decrypt(data, key): empty input gives empty output.
template <int (*kCall)(const unsigned char*, const void*, std::size_t, unsigned char**, std::size_t*)>
PyObject* Aes128(PyObject*, PyObject* const* args, Py_ssize_t n) {
  Key key;
  Input in;
  if (!ArgCount("aes128", n, 2) || !in.Read(args[0]) || !key.Read(args[1], 16, "AES-128")) return nullptr;
  // No test for empty input, as this engine accepts a length of 0. Encryption rounds up to 16 (20
  // bytes give 32) and decryption never shortens, so the caller has to remember the original
  // length.
  return Output(in, "zel_aes128", [&](auto... out) { return kCall(key.get(), in.data(), in.size(), out...); });
}

// aes_check(mode, padding, key) and des_check(variant, key): what AES(...) and DES(...)
// check when they are made, so that a bad argument is refused there.
PyObject* AesCheck(PyObject*, PyObject* const* args, Py_ssize_t n) {
  // The settings are parsed only for the exceptions they raise and are dropped on return. A pair
  // such as CFB with PKCS padding passes here and is refused later by the cipher call or stream
  // creation.
  AesSettings s;
  if (!ArgCount("aes_check", n, 3) || !s.Read(args[0], args[1], args[2])) return nullptr;
  Py_RETURN_NONE;
}

PyObject* DesCheck(PyObject*, PyObject* const* args, Py_ssize_t n) {
  DesSettings s;
  if (!ArgCount("des_check", n, 2) || !s.Read(args[0], args[1])) return nullptr;
  Py_RETURN_NONE;
}

// ---- Cipher contexts ------------------------------------------------------------------

// One message through a C stream context; after finalize() it refuses further use, as
// cryptography's contexts do.
struct Context {
  // Once a factory has succeeded, exactly one of `aes` and `des` is set, and the methods tell the
  // two ciphers apart by whether `aes` is null.
  PyObject_HEAD zel_aes_ctx* aes;
  zel_des_ctx* des;
  int mode, padding;               // AES only, for the empty message
  // Kept because an empty message is not ended by the stream: FinalizeEmpty encrypts the padding
  // block in a call of its own and needs the key again.
  PyObject* key;                   // AES only: the key (bytes) or null for the default key
  unsigned blockSize;              // 16 or 8
  // `fed` means that a non-empty piece was accepted, `done` that finalize() was called, whether or
  // not it succeeded. Neither goes back to false, although the C stream itself could start a new
  // message.
  bool encrypting, fed, done, ok;  // ok: finalize() succeeded
  unsigned long long filler;       // after finalize()
  ObjectLock lock;

  // Set by AddCiphers when the module is loaded; Make depends on it.
  static inline PyTypeObject* type = nullptr;

  int Update(const Input& in, unsigned char* out, std::size_t capacity, std::size_t* written) {
    return aes ? zel_aes_update(aes, in.data(), in.size(), out, capacity, written)
               : zel_des_update(des, in.data(), in.size(), out, capacity, written);
  }

  // Returns false with the exception set once the message has ended. Callers that then wait for
  // the lock must look at `done` again under it.
  bool Usable() {
    if (!done) return true;
    PyErr_SetString(Errors().alreadyFinalized ? Errors().alreadyFinalized : PyExc_ValueError,
                    "the context is already finalized");
    return false;
  }

  // Clears every pointer before a factory can fail, so that Dealloc can run on a half-built
  // object. The factory still has to set `encrypting` and `blockSize`, and for AES `mode` and
  // `padding`.
  static Context* Make() {
    auto* self = reinterpret_cast<Context*>(type->tp_alloc(type, 0));
    if (!self) return nullptr;
    self->aes = nullptr;
    self->des = nullptr;
    self->key = nullptr;
    self->lock.lock = nullptr;
    self->fed = self->done = self->ok = false;
    self->filler = 0;
    return self;
  }

  static void Dealloc(PyObject* object) {
    auto* self = reinterpret_cast<Context*>(object);
    // Both calls are made whatever the cipher: the free functions do nothing for null.
    zel_aes_free(self->aes);
    zel_des_free(self->des);
    Py_XDECREF(self->key);
    self->lock.Free();
    PyTypeObject* t = Py_TYPE(object);
    t->tp_free(object);
    // An instance of a heap type holds a reference to its type. It is dropped last, because
    // tp_free is read from the type.
    Py_DECREF(t);
  }

  // update(data) -> bytes
  static PyObject* UpdateBytes(PyObject* object, PyObject* data) {
    auto* self = reinterpret_cast<Context*>(object);
    Input in;
    // The lock is prepared before the result is allocated, so a failure up to here leaves nothing
    // to release.
    if (!self->Usable() || !in.Read(data) || !self->lock.Prepare(in.Large())) return nullptr;
    // An update writes at most length + blockSize - 1 bytes.
    const std::size_t capacity = in.size() + self->blockSize;
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(capacity));
    if (!bytes) return nullptr;
    std::size_t written = 0;
    int rc = RESULT_OK;
    bool finalized;
    {
      Locked held(self->lock);
      // A finalize() on another thread may have ended the message while this one waited.
      finalized = self->done;
      auto* out = reinterpret_cast<unsigned char*>(PyBytes_AS_STRING(bytes));
      // The stream writes straight into the new bytes object, even without the GIL; no other code
      // has a reference to it yet.
      if (!finalized) rc = WithoutGil(in.Large(), [&] { return self->Update(in, out, capacity, &written); });
      // An empty or failed piece does not count, so a context that only had update(b"") still ends
      // through FinalizeEmpty.
      self->fed = self->fed || (rc == RESULT_OK && !finalized && in.size() != 0);
    }
    // `finalized` is tested first, so Check is not consulted for a step that never ran and only
    // one exception is set.
    if (finalized || !Check(rc, "update")) {
      if (finalized) self->Usable();  // sets AlreadyFinalized
      Py_DECREF(bytes);
      return nullptr;
    }
    // Cuts the buffer down to the bytes written. On failure _PyBytes_Resize releases the object
    // and sets `bytes` to null, so no Py_DECREF is due.
    if (_PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(written)) != 0) return nullptr;
    return bytes;
  }

  // update_into(data, buf) -> int: buf holds at least len(data) + block_size - 1 bytes.
  static PyObject* UpdateInto(PyObject* object, PyObject* const* args, Py_ssize_t n) {
    auto* self = reinterpret_cast<Context*>(object);
    Input in, out;
    if (!ArgCount("update_into", n, 2) || !self->Usable() || !in.Read(args[0]) || !out.ReadWritable(args[1])) {
      return nullptr;
    }
    // The most an update can write, required even when this piece would give less: a 20-byte piece
    // needs 35 bytes for AES and 27 for DES. A short buffer is refused before the stream consumes
    // anything, so the caller can repeat the call with a larger one.
    const std::size_t needed = in.size() + self->blockSize - 1;
    if (out.size() < needed) {
      PyErr_Format(PyExc_ValueError, "buffer must be at least %zu bytes for this payload", needed);
      return nullptr;
    }
    if (!self->lock.Prepare(in.Large())) return nullptr;
    std::size_t written = 0;
    int rc = RESULT_OK;
    bool finalized;
    {
      Locked held(self->lock);
      finalized = self->done;
      if (!finalized) rc = WithoutGil(in.Large(), [&] { return self->Update(in, out.bytes(), out.size(), &written); });
      self->fed = self->fed || (rc == RESULT_OK && !finalized && in.size() != 0);
    }
    if (finalized) {
      self->Usable();  // sets AlreadyFinalized
      return nullptr;
    }
    if (!Check(rc, "update_into")) return nullptr;
    return PyLong_FromSize_t(written);
  }

  // Ends a message that had no bytes. The stream's final would refuse it in both directions, so
  // the ciphertext is made here where one exists and a refusal is raised otherwise. Finalize has
  // already set `done`, so a refusal ends the context too.
  PyObject* FinalizeEmpty() {
    if (aes && encrypting) {
      AesSettings s;
      s.mode = mode;
      s.padding = padding;
      // A null `key` becomes None again, which selects the default key just as it did when the
      // context was made.
      if (!s.key.Read(key ? key : Py_None, 16, "AES")) return nullptr;
      if (s.EmptyHasCiphertext()) {
        PyObject* block = PaddingBlock(s, "finalize");
        // Set even if the block could not be made; FillerCount reports it only when `ok` is true.
        filler = 16;
        ok = block != nullptr;
        return block;
      }
      return RefuseEmpty("finalize", s.Name() + " has no ciphertext for an empty message");
    }
    if (!aes && encrypting) return RefuseEmpty("finalize", "DES has no ciphertext for an empty message");
    return RefuseEmpty("finalize", aes ? "no AES ciphertext is empty" : "no DES ciphertext is empty");
  }

  // finalize() -> bytes
  static PyObject* Finalize(PyObject* object, PyObject*) {
    auto* self = reinterpret_cast<Context*>(object);
    if (!self->Usable()) return nullptr;
    // Set before waiting for the lock, so that later calls are refused at once and an update still
    // waiting for its turn finds the message ended and feeds nothing.
    self->done = true;
    // A final writes at most 16 bytes for AES and 15 for DES, so the capacity check of the C
    // functions cannot fail here.
    unsigned char out[32];
    std::size_t written = 0, filler = 0;
    int rc = RESULT_OK;
    bool fed;
    {
      // Under the lock: an update on another thread may still be feeding the message.
      Locked held(self->lock);
      // Read under the lock because an update still running sets `fed` just before it lets the
      // lock go; an earlier read could take a message with data for an empty one.
      fed = self->fed;
      if (fed) {
        rc = self->aes ? zel_aes_final(self->aes, out, sizeof out, &written, &filler)
                       : zel_des_final(self->des, out, sizeof out, &written, &filler);
      }
    }
    if (!fed) return self->FinalizeEmpty();
    PyObject* result = nullptr;
    if (Check(rc, "finalize")) {
      self->filler = filler;
      self->ok = true;
      result = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(out), static_cast<Py_ssize_t>(written));
    }
    // When decrypting, these are the last bytes of the plaintext. They are wiped on failure as
    // well, once the result holds its own copy.
    zel_wipe(out, sizeof out);
    return result;
  }

  static PyObject* FillerCount(PyObject* object, void*) {
    auto* self = reinterpret_cast<Context*>(object);
    // Also None after a finalize() that failed, not just before the call.
    if (!self->ok) Py_RETURN_NONE;
    return PyLong_FromUnsignedLongLong(self->filler);
  }

  static PyObject* BlockSize(PyObject* object, void*) {
    return PyLong_FromUnsignedLong(reinterpret_cast<Context*>(object)->blockSize);
  }

  static inline PyMethodDef methods[] = {
      {"update", UpdateBytes, METH_O, "Ciphers a piece of the message; returns the bytes ready so far."},
      {"update_into", Fast<&UpdateInto>(), METH_FASTCALL,
       "update() into a writable buffer of at least len(data) + block_size - 1 bytes; returns the bytes written."},
      {"finalize", Finalize, METH_NOARGS, "Ends the message; returns the last bytes and sets filler_count."},
      {nullptr, nullptr, 0, nullptr},
  };
  static inline PyGetSetDef getset[] = {
      {"filler_count", FillerCount, nullptr,
       "Bytes added by encryption or removed by decryption, once finalize() succeeded; None before.", nullptr},
      {"block_size", BlockSize, nullptr, "The cipher's block size in bytes.", nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static inline PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&Dealloc)},
      {Py_tp_methods, methods},
      {Py_tp_getset, getset},
      {Py_tp_doc, const_cast<char*>("One message through AES or DES: update(), update_into(), finalize().")},
      {0, nullptr},
  };
};

// aes_context(encrypting, mode, padding, key, filler_count)
PyObject* AesContext(PyObject*, PyObject* const* args, Py_ssize_t n) {
  AesSettings s;
  std::size_t filler = 0;
  // The filler count is read in both directions, so a bad one is refused even for encryption,
  // which does not use it.
  if (!ArgCount("aes_context", n, 5) || !s.Read(args[1], args[2], args[3]) ||
      !SizeArgument(args[4], "filler_count", filler)) {
    return nullptr;
  }
  Context* self = Context::Make();
  if (!self) return nullptr;
  self->encrypting = PyObject_IsTrue(args[0]) == 1;
  self->mode = s.mode;
  self->padding = s.padding;
  self->blockSize = 16;
  // None leaves `key` null, the sign for the default key.
  if (args[3] != Py_None) {
    self->key = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(s.key.get()), 16);
    if (!self->key) {
      Py_DECREF(self);
      return nullptr;
    }
  }
  // The stream is stored in the object directly, so dropping `self` releases everything. A refused
  // creation leaves `aes` null, which Dealloc accepts. Paddings that the mode rejects, such as
  // PKCS in CFB, are refused at this point.
  const int rc = self->encrypting ? zel_aes_encrypt_create(s.mode, s.padding, s.key.get(), &self->aes)
                                  : zel_aes_decrypt_create(s.mode, s.padding, s.key.get(), filler, &self->aes);
  if (!Check(rc, self->encrypting ? "zel_aes_encrypt_create" : "zel_aes_decrypt_create")) {
    Py_DECREF(self);
    return nullptr;
  }
  return reinterpret_cast<PyObject*>(self);
}

// des_context(encrypting, variant, key, filler_count)
PyObject* DesContext(PyObject*, PyObject* const* args, Py_ssize_t n) {
  DesSettings s;
  std::size_t filler = 0;
  if (!ArgCount("des_context", n, 4) || !s.Read(args[1], args[2]) || !SizeArgument(args[3], "filler_count", filler)) {
    return nullptr;
  }
  // `aes` stays null, which marks the object as DES. `mode`, `padding` and `key` are not filled
  // in, because FinalizeEmpty refuses every empty DES message without reading them.
  Context* self = Context::Make();
  if (!self) return nullptr;
  self->encrypting = PyObject_IsTrue(args[0]) == 1;
  self->blockSize = 8;
  const int rc = self->encrypting ? zel_des_encrypt_create(s.variant, s.key.get(), &self->des)
                                  : zel_des_decrypt_create(s.variant, s.key.get(), filler, &self->des);
  if (!Check(rc, self->encrypting ? "zel_des_encrypt_create" : "zel_des_decrypt_create")) {
    Py_DECREF(self);
    return nullptr;
  }
  return reinterpret_cast<PyObject*>(self);
}

// Each text gives the arguments in the order in which the function indexes `args`; the two must
// change together, along with the Python callers.
PyMethodDef kFunctions[] = {
    {"aes_encrypt", Fast<&AesEncrypt>(), METH_FASTCALL, "aes_encrypt(mode, padding, data, key)"},
    {"aes_decrypt", Fast<&AesDecrypt>(), METH_FASTCALL, "aes_decrypt(mode, padding, data, filler_count, key)"},
    {"aes_decrypt_exact", Fast<&AesDecryptExact>(), METH_FASTCALL, "aes_decrypt_exact(mode, padding, data, key)"},
    {"des_encrypt", Fast<&DesEncrypt>(), METH_FASTCALL, "des_encrypt(variant, data, key)"},
    {"des_decrypt", Fast<&DesDecrypt>(), METH_FASTCALL, "des_decrypt(variant, data, filler_count, key)"},
    {"aes128_encrypt", Fast<&Aes128<&zel_aes128_encrypt>>(), METH_FASTCALL, "aes128_encrypt(data, key)"},
    {"aes128_decrypt", Fast<&Aes128<&zel_aes128_decrypt>>(), METH_FASTCALL, "aes128_decrypt(data, key)"},
    {"aes_check", Fast<&AesCheck>(), METH_FASTCALL, "aes_check(mode, padding, key)"},
    {"des_check", Fast<&DesCheck>(), METH_FASTCALL, "des_check(variant, key)"},
    {"aes_context", Fast<&AesContext>(), METH_FASTCALL, "aes_context(encrypting, mode, padding, key, filler_count)"},
    {"des_context", Fast<&DesContext>(), METH_FASTCALL, "des_context(encrypting, variant, key, filler_count)"},
    {nullptr, nullptr, 0, nullptr},
};

// Python code cannot instantiate the type, so every context comes from aes_context or des_context
// and has its stream and block size set.
PyType_Spec kContextSpec = {"zelencrypt.CipherContext", sizeof(Context), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                            Context::slots};

}  // namespace

// Returns false with a Python exception set on failure. PyModule_AddObjectRef takes a reference of
// its own, so the one from PyType_FromSpec stays with Context::type and keeps the type alive for
// Make.
bool AddCiphers(PyObject* module) {
  if (PyModule_AddFunctions(module, kFunctions) != 0) return false;
  Context::type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&kContextSpec));
  return Context::type &&
         PyModule_AddObjectRef(module, "CipherContext", reinterpret_cast<PyObject*>(Context::type)) == 0;
}

}  // namespace zelpy
