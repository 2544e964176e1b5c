// md5, sha1, crc16 and crc16_update, and the hashlib-shaped MD5 and SHA1 objects.
#include <cstring>

#include "Support.h"

namespace zelpy {
namespace {

// ---- One-shot digests and the CRC ---------------------------------------------------

template <int (*kHash)(const void*, std::size_t, unsigned char*), std::size_t kSize>
PyObject* OneShot(PyObject*, PyObject* data) {
  // The template arguments fix both the hash function and the digest length, so each instantiation
  // has a buffer of exactly the length that its bytes result reports.
  Input in;
  if (!in.Read(data)) return nullptr;
  unsigned char digest[kSize];
  const int rc = WithoutGil(in.Large(), [&] { return kHash(in.data(), in.size(), digest); });
  // Only two instantiations exist, so the size is enough to name the function in an error: 16
  // means MD5, and otherwise it is SHA-1.
  if (!Check(rc, kSize == 16 ? "zel_md5" : "zel_sha1")) return nullptr;
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(digest), kSize);
}

PyObject* CrcOver(unsigned short crc, PyObject* data) {
  Input in;
  if (!in.Read(data)) return nullptr;
  // The caller's crc is the starting state, so a message can be checked in pieces. The unsigned
  // short result reaches PyLong_FromLong as 0 to 65535 and can't turn negative.
  const unsigned short result = WithoutGil(in.Large(), [&] { return zel_crc16_update(crc, in.data(), in.size()); });
  return PyLong_FromLong(result);
}

PyObject* Crc16(PyObject*, PyObject* data) {
  Input in;
  if (!in.Read(data)) return nullptr;
  return PyLong_FromLong(WithoutGil(in.Large(), [&] { return zel_crc16(in.data(), in.size()); }));
}

PyObject* Crc16Update(PyObject*, PyObject* const* args, Py_ssize_t n) {
  if (!ArgCount("crc16_update", n, 2)) return nullptr;
  long long crc = 0;
  // The range check has to come before the narrowing cast below. 0x10000 would otherwise become 0
  // and quietly start a different checksum.
  if (!IntIn(args[0], 0, 0xFFFF, "a CRC-16", crc)) return nullptr;
  return CrcOver(static_cast<unsigned short>(crc), args[1]);
}

// ---- MD5 and SHA1 objects -------------------------------------------------------------

template <typename Ctx>
struct HashApi {
  const char* name;
  const char* typeName;
  // Digest length in bytes. DigestBytes and HexDigest use fixed 20-byte buffers, so an algorithm
  // with a longer digest needs those enlarged first.
  unsigned size;
  // The int results of create, update, final and copy are all passed to Check, which decides
  // between going on and failing the Python call.
  int (*create)(Ctx**);
  int (*update)(Ctx*, const void*, std::size_t);
  int (*final)(Ctx*, unsigned char*);
  // Stores a second context through the last argument. The caller owns it and must hand it to
  // release, or to an object whose Dealloc does so.
  int (*copy)(const Ctx*, Ctx**);
  void (*release)(Ctx*);
};

// These constants are template arguments of Hash, so each algorithm gets its own Python type, with
// its own static type pointer, method table and spec.
const HashApi<zel_md5_ctx> kMd5{"md5",          "zelencrypt.MD5", 16,           &zel_md5_create, &zel_md5_update,
                                &zel_md5_final, &zel_md5_copy,    &zel_md5_free};
const HashApi<zel_sha1_ctx> kSha1{
    "sha1", "zelencrypt.SHA1", 20, &zel_sha1_create, &zel_sha1_update, &zel_sha1_final, &zel_sha1_copy, &zel_sha1_free};

// One object of a hashlib-style type; the C context holds the message so far.
template <typename Ctx, const HashApi<Ctx>& kApi>
struct Hash {
  // Owned by the object and released in Dealloc. It is null from Make until create or copy has
  // filled it.
  PyObject_HEAD Ctx* ctx;
  ObjectLock lock;

  static inline PyTypeObject* type = nullptr;

  // tp_alloc runs no C++ constructor, so the fields get their empty state here, before a failure
  // in New or Copy can lead to Dealloc.
  static Hash* Make(PyTypeObject* t) {
    auto* self = reinterpret_cast<Hash*>(t->tp_alloc(t, 0));
    if (!self) return nullptr;
    self->ctx = nullptr;
    self->lock.lock = nullptr;
    return self;
  }

  // Shared by the constructor and update(). False means that the call must fail, and both callers
  // then return nullptr.
  static bool Feed(Hash* self, PyObject* data) {
    Input in;
    // The lock is prepared before it is taken, with the same in.Large() answer that WithoutGil
    // gets below. Since `in` is declared before `held`, it is destroyed after it, so the input
    // outlasts the locked section.
    if (!in.Read(data) || !self->lock.Prepare(in.Large())) return false;
    Locked held(self->lock);
    const int rc = WithoutGil(in.Large(), [&] { return kApi.update(self->ctx, in.data(), in.size()); });
    return Check(rc, "update");
  }

  static PyObject* New(PyTypeObject* t, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"data", "usedforsecurity", nullptr};
    PyObject* data = nullptr;
    PyObject* usedForSecurity = nullptr;  // taken as hashlib takes it; nothing changes
    // data may be positional or named, while usedforsecurity is keyword-only because of the "$".
    // An omitted data stays nullptr and skips Feed, but an explicit None is a real object and goes
    // to Feed like any other argument.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O$O", const_cast<char**>(keywords), &data, &usedForSecurity)) {
      return nullptr;
    }
    Hash* self = Make(t);
    if (!self) return nullptr;
    // The order matters: Feed needs the context that create stores. If either fails, dropping the
    // only reference runs Dealloc, which cleans up the partly built object.
    if (!Check(kApi.create(&self->ctx), "create") || (data && !Feed(self, data))) {
      Py_DECREF(self);
      return nullptr;
    }
    return reinterpret_cast<PyObject*>(self);
  }

  static void Dealloc(PyObject* object) {
    auto* self = reinterpret_cast<Hash*>(object);
    // An instance of a heap type holds a reference to its type. The pointer is read before tp_free
    // gives the memory back, and the reference is dropped last because it may be what keeps the
    // type alive.
    PyTypeObject* t = Py_TYPE(object);
    kApi.release(self->ctx);
    self->lock.Free();
    t->tp_free(object);
    Py_DECREF(t);
  }

  static PyObject* Update(PyObject* object, PyObject* data) {
    if (!Feed(reinterpret_cast<Hash*>(object), data)) return nullptr;
    Py_RETURN_NONE;
  }

  // The digest of a copy, so that the message goes on.
  static bool Digest(Hash* self, unsigned char* digest) {
    // The lock covers the whole copy, final and release sequence, so no update on another thread
    // can change the context while it is being copied.
    Locked held(self->lock);
    Ctx* copy = nullptr;
    if (!Check(kApi.copy(self->ctx, &copy), "digest")) return false;
    // The code is kept and checked only after the release, so the temporary context is freed
    // whether final succeeds or fails.
    const int rc = kApi.final(copy, digest);
    kApi.release(copy);
    return Check(rc, "digest");
  }

  static PyObject* DigestBytes(PyObject* object, PyObject*) {
    // Sized for SHA-1, the longer of the two. MD5 fills 16 bytes, and only kApi.size bytes are
    // returned.
    unsigned char digest[20];
    if (!Digest(reinterpret_cast<Hash*>(object), digest)) return nullptr;
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(digest), kApi.size);
  }

  static PyObject* HexDigest(PyObject* object, PyObject*) {
    unsigned char digest[20];
    if (!Digest(reinterpret_cast<Hash*>(object), digest)) return nullptr;
    static const char kHex[] = "0123456789abcdef";
    char text[40];
    for (unsigned i = 0; i < kApi.size; ++i) {
      // The high four bits come first: byte 0xAF gives index 10, 'a', and then index 15, 'f'.
      // SHA-1's 20 bytes fill all 40 characters, leaving no terminator, so the length is passed
      // explicitly below.
      text[2 * i] = kHex[digest[i] >> 4];
      text[2 * i + 1] = kHex[digest[i] & 15];
    }
    return PyUnicode_FromStringAndSize(text, 2 * kApi.size);
  }

  static PyObject* Copy(PyObject* object, PyObject*) {
    auto* self = reinterpret_cast<Hash*>(object);
    Hash* copy = Make(Py_TYPE(object));
    if (!copy) return nullptr;
    int rc;
    {
      // Only the source needs locking, since no other code has seen the new object yet. The copy
      // starts with an empty lock of its own and shares none with the source.
      Locked held(self->lock);
      rc = kApi.copy(self->ctx, &copy->ctx);
    }
    if (!Check(rc, "copy")) {
      Py_DECREF(copy);
      return nullptr;
    }
    return reinterpret_cast<PyObject*>(copy);
  }

  static PyObject* Name(PyObject*, void*) { return PyUnicode_FromString(kApi.name); }
  static PyObject* DigestSize(PyObject*, void*) { return PyLong_FromLong(kApi.size); }
  // MD5 and SHA-1 both work on 512-bit blocks, so one constant serves both types.
  static PyObject* BlockSize(PyObject*, void*) { return PyLong_FromLong(64); }

  static inline PyMethodDef methods[] = {
      {"update", Update, METH_O, "Appends a piece of the message (any bytes-like object)."},
      {"digest", DigestBytes, METH_NOARGS, "The digest of the message so far; the message goes on."},
      {"hexdigest", HexDigest, METH_NOARGS, "digest() as lowercase hexadecimal digits."},
      {"copy", Copy, METH_NOARGS, "An independent object holding the same message so far."},
      {nullptr, nullptr, 0, nullptr},
  };
  static inline PyGetSetDef getset[] = {
      {"name", Name, nullptr, "The digest's hashlib name.", nullptr},
      {"digest_size", DigestSize, nullptr, "Bytes in the digest.", nullptr},
      {"block_size", BlockSize, nullptr, "Bytes in the digest's internal block (HMAC's key size).", nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static inline PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(&New)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&Dealloc)},
      {Py_tp_methods, methods},
      {Py_tp_getset, getset},
      {Py_tp_doc, const_cast<char*>("A hashlib-style digest object: update(), digest(), hexdigest(), copy().")},
      {0, nullptr},
  };
  // Py_TPFLAGS_BASETYPE is absent, so Python code can't subclass these types, and the immutable
  // flag stops it from replacing their attributes.
  static inline PyType_Spec typeShape = {kApi.typeName, sizeof(Hash), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
                                         slots};

  static bool Add(PyObject* module, const char* attribute) {
    type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&typeShape));
    if (!type) return false;
    // PyModule_AddObjectRef takes a reference of its own, so the one from PyType_FromSpec stays
    // with the static `type`.
    const int rc = PyModule_AddObjectRef(module, attribute, reinterpret_cast<PyObject*>(type));
    return rc == 0;
  }
};

PyMethodDef kFunctions[] = {
    {"md5", OneShot<&zel_md5, 16>, METH_O, "MD5 of a bytes-like object, 16 bytes. Broken for collision resistance."},
    {"sha1", OneShot<&zel_sha1, 20>, METH_O,
     "SHA-1 of a bytes-like object, 20 bytes. Broken for collision resistance."},
    {"crc16", Crc16, METH_O, "CRC-16/XMODEM of a bytes-like object."},
    {"crc16_update", Fast<&Crc16Update>(), METH_FASTCALL,
     "Continues a CRC-16/XMODEM: crc16_update(crc16(a), b) == crc16(a + b)."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool AddDigests(PyObject* module) {
  // The chain stops at the first failure and returns false, upon which PyInit__native drops the
  // whole module.
  return PyModule_AddFunctions(module, kFunctions) == 0 && Hash<zel_md5_ctx, kMd5>::Add(module, "MD5") &&
         Hash<zel_sha1_ctx, kSha1>::Add(module, "SHA1");
}

}  // namespace zelpy
