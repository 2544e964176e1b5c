// The RSA key object under zelencrypt.RsaKey: generation, import and export, and the
// chunked encryption and decryption. Every operation is slow enough to run without the
// GIL; the key's lock keeps it to one thread at a time.
#include <climits>

#include "Support.h"

namespace zelpy {
namespace {

// Instances are made only by Adopt, from a key that was just generated or imported. The key
// pointer is non-null until Close takes it out, and the Python methods other than Close test that
// through Live before doing any work.
struct RsaHandle {
  PyObject_HEAD zel_rsa* key;
  ObjectLock lock;

  // Set by AddRsa while the module is being initialized. Adopt allocates from it, so it must be in
  // place before a key is generated or imported.
  static inline PyTypeObject* type = nullptr;

  // Owns `key` from the moment of the call, on failure too, so Generate and Import never free it
  // themselves. Without an object the key is freed directly; later failures leave it to Dealloc.
  static PyObject* Adopt(zel_rsa* key) {
    auto* self = reinterpret_cast<RsaHandle*>(type->tp_alloc(type, 0));
    if (!self) {
      zel_rsa_free(key);
      return nullptr;
    }
    // Stored before Prepare can fail, so that the Py_DECREF on that path finds the key and frees
    // it.
    self->key = key;
    self->lock.lock = nullptr;
    // Prepared once, up front, because the operations here run with WithoutGil(true) whatever the
    // size of their input. The hash objects instead prepare theirs on each Feed.
    if (!self->lock.Prepare(true)) {
      Py_DECREF(self);
      return nullptr;
    }
    return reinterpret_cast<PyObject*>(self);
  }

  static void Dealloc(PyObject* object) {
    auto* self = reinterpret_cast<RsaHandle*>(object);
    zel_rsa_free(self->key);
    self->lock.Free();
    // Read while the object still exists. The instance's reference to its heap type is dropped
    // after the memory is returned.
    PyTypeObject* t = Py_TYPE(object);
    t->tp_free(object);
    Py_DECREF(t);
  }

  bool Live() {
    if (key) return true;
    PyErr_SetString(PyExc_ValueError, "RsaKey is closed");
    return false;
  }

  static bool Scheme(PyObject* object, int& scheme) {
    long long value = 0;
    // Accepts the integers from ZEL_RSA_OAEP to ZEL_RSA_PKCS1V15 inclusive. `scheme` is written
    // only on success.
    if (!IntIn(object, ZEL_RSA_OAEP, ZEL_RSA_PKCS1V15, "an RSA scheme", value)) return false;
    scheme = static_cast<int>(value);
    return true;
  }

  // Runs `call(key, &out, &length)` on the key without the GIL; bytes of the result.
  template <typename Call>
  PyObject* Run(const char* function, Call&& call) {
    unsigned char* out = nullptr;
    std::size_t length = 0;
    int rc;
    {
      // The inner scope ends the lock right after the library call, so raising an error or copying
      // the result doesn't hold up another thread waiting for this key.
      Locked held(lock);
      rc = WithoutGil(true, [&] { return call(key, &out, &length); });
    }
    if (!Check(rc, function)) return nullptr;
    // The buffer that the library allocated passes to TakeBytes, which copies and frees it.
    return TakeBytes(out, length);
  }

  // encrypt(scheme, data) -> (bytes, filler_count)
  static PyObject* Encrypt(PyObject* object, PyObject* const* args, Py_ssize_t n) {
    auto* self = reinterpret_cast<RsaHandle*>(object);
    int scheme = 0;
    Input in;
    // Evaluated left to right, and the order matters: ArgCount must pass before args[0] and
    // args[1] are read, and a closed key is reported before any complaint about the arguments.
    if (!ArgCount("encrypt", n, 2) || !self->Live() || !Scheme(args[0], scheme) || !in.Read(args[1])) {
      return nullptr;
    }
    if (in.size() == 0) return RefuseEmpty("zel_rsa_encrypt", "RSA has no ciphertext for an empty message");
    std::size_t filler = 0;
    // The pack `out` stands for the two pointers &out and &length that Run supplies. It lets each
    // wrapper place them where its library function wants them: here before &filler, in Decrypt
    // after the filler count.
    PyObject* bytes = self->Run("zel_rsa_encrypt", [&](zel_rsa* key, auto... out) {
      return zel_rsa_encrypt(key, scheme, in.data(), in.size(), out..., &filler);
    });
    // "N" hands the reference to `bytes` over to the tuple, so no Py_DECREF follows. `filler` was
    // written during Run and is read only after it has succeeded.
    return bytes ? Py_BuildValue("(NK)", bytes, static_cast<unsigned long long>(filler)) : nullptr;
  }

  // decrypt(scheme, data, filler_count) -> bytes
  static PyObject* Decrypt(PyObject* object, PyObject* const* args, Py_ssize_t n) {
    auto* self = reinterpret_cast<RsaHandle*>(object);
    int scheme = 0;
    Input in;
    std::size_t filler = 0;
    // filler_count is the second item of the tuple that encrypt returned. The caller has to keep
    // it with the ciphertext, since this object doesn't remember it.
    if (!ArgCount("decrypt", n, 3) || !self->Live() || !Scheme(args[0], scheme) || !in.Read(args[1]) ||
        !SizeArgument(args[2], "filler_count", filler)) {
      return nullptr;
    }
    if (in.size() == 0) return RefuseEmpty("zel_rsa_decrypt", "no RSA ciphertext is empty");
    return self->Run("zel_rsa_decrypt", [&](zel_rsa* key, auto... out) {
      return zel_rsa_decrypt(key, scheme, in.data(), in.size(), filler, out...);
    });
  }

  // decrypt_exact(scheme, data) -> bytes
  static PyObject* DecryptExact(PyObject* object, PyObject* const* args, Py_ssize_t n) {
    auto* self = reinterpret_cast<RsaHandle*>(object);
    int scheme = 0;
    Input in;
    if (!ArgCount("decrypt_exact", n, 2) || !self->Live() || !Scheme(args[0], scheme) || !in.Read(args[1])) {
      return nullptr;
    }
    if (in.size() == 0) return RefuseEmpty("zel_rsa_decrypt_exact", "no RSA ciphertext is empty");
    // Same path as Decrypt, but without a filler count to pass on.
    return self->Run("zel_rsa_decrypt_exact", [&](zel_rsa* key, auto... out) {
      return zel_rsa_decrypt_exact(key, scheme, in.data(), in.size(), out...);
    });
  }

  // export() -> (n, e, d) as decimal texts
  static PyObject* Export(PyObject* object, PyObject*) {
    auto* self = reinterpret_cast<RsaHandle*>(object);
    if (!self->Live()) return nullptr;
    // Starting as null means that the freeing loop never meets an uninitialized pointer, even when
    // the export fails before writing all three.
    char* texts[3] = {nullptr, nullptr, nullptr};
    int rc;
    {
      Locked held(self->lock);
      rc = WithoutGil(true, [&] { return zel_rsa_export(self->key, &texts[0], &texts[1], &texts[2]); });
    }
    // "s" copies each text into a new str, so the loop can free the originals on success and
    // failure alike.
    PyObject* result = Check(rc, "zel_rsa_export") ? Py_BuildValue("(sss)", texts[0], texts[1], texts[2]) : nullptr;
    for (char* text : texts) zel_free(text);
    return result;
  }

  // close(): the key is released (overwritten first) now rather than by the collector.
  static PyObject* Close(PyObject* object, PyObject*) {
    auto* self = reinterpret_cast<RsaHandle*>(object);
    zel_rsa* key = nullptr;
    {
      // Operations hold this lock while they use the key, so the swap waits for a running one to
      // finish. Clearing the field before the free means that Dealloc can't release the same key a
      // second time, and later calls fail in Live.
      Locked held(self->lock);
      key = self->key;
      self->key = nullptr;
    }
    zel_rsa_free(key);
    Py_RETURN_NONE;
  }

  static inline PyMethodDef methods[] = {
      {"encrypt", Fast<&Encrypt>(), METH_FASTCALL, "encrypt(scheme, data) -> (ciphertext, filler_count)"},
      {"decrypt", Fast<&Decrypt>(), METH_FASTCALL, "decrypt(scheme, data, filler_count) -> bytes"},
      {"decrypt_exact", Fast<&DecryptExact>(), METH_FASTCALL, "decrypt_exact(scheme, data) -> bytes"},
      {"export", Export, METH_NOARGS, "export() -> (n, e, d) as decimal texts"},
      {"close", Close, METH_NOARGS, "Releases the key."},
      {nullptr, nullptr, 0, nullptr},
  };
  static inline PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&Dealloc)},
      {Py_tp_methods, methods},
      {Py_tp_doc, const_cast<char*>("The C key under zelencrypt.RsaKey.")},
      {0, nullptr},
  };
};

// rsa_generate(bits)
PyObject* Generate(PyObject*, PyObject* arg) {
  long long bits = 0;
  // UINT_MAX keeps the cast below lossless: with a 32-bit unsigned, 2**32 + 2048 would otherwise
  // shrink to 2048. Which sizes make a usable key is left to the library.
  if (!IntIn(arg, 0, UINT_MAX, "bits", bits)) return nullptr;
  zel_rsa* key = nullptr;
  const int rc = WithoutGil(true, [&] { return zel_rsa_generate(static_cast<unsigned>(bits), &key); });
  if (!Check(rc, "zel_rsa_generate")) return nullptr;
  return RsaHandle::Adopt(key);
}

// rsa_import(n, e, d): bytes texts as the library reads them; d None for a public key.
PyObject* Import(PyObject*, PyObject* const* args, Py_ssize_t n) {
  if (!ArgCount("rsa_import", n, 3)) return nullptr;
  // An entry left null means that the component is absent, which is how a public key reaches
  // zel_rsa_import.
  const char* texts[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    // Only d may be None. For n or e, None falls through to the bytes check and raises TypeError.
    if (i == 2 && args[i] == Py_None) break;
    if (!PyBytes_Check(args[i])) {
      PyErr_SetString(PyExc_TypeError, "RSA components are ints or texts");
      return nullptr;
    }
    // Points into the caller's bytes object without copying. The arguments stay alive for the
    // whole call, which is as long as these pointers are used.
    texts[i] = PyBytes_AS_STRING(args[i]);
  }
  zel_rsa* key = nullptr;
  if (!Check(zel_rsa_import(texts[0], texts[1], texts[2], &key), "zel_rsa_import")) return nullptr;
  return RsaHandle::Adopt(key);
}

PyMethodDef kFunctions[] = {
    {"rsa_generate", Generate, METH_O, "rsa_generate(bits) -> a new key, e = 17"},
    {"rsa_import", Fast<&Import>(), METH_FASTCALL, "rsa_import(n, e, d) -> a key from its components' texts"},
    {nullptr, nullptr, 0, nullptr},
};

// Python code can't call this type to make an instance, which would have no key. Handles come only
// from rsa_generate and rsa_import.
PyType_Spec kRsaHandleSpec = {"zelencrypt._RsaHandle", sizeof(RsaHandle), 0,
                              Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                              RsaHandle::slots};

}  // namespace

bool AddRsa(PyObject* module) {
  if (PyModule_AddFunctions(module, kFunctions) != 0) return false;
  // Unlike the hash types, this one isn't added as a module attribute. The static pointer keeps
  // the reference that PyType_FromSpec returned.
  RsaHandle::type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&kRsaHandleSpec));
  return RsaHandle::type != nullptr;
}

}  // namespace zelpy
