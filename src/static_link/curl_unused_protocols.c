/*
 * The release build links libcurl from Debian's static archive so that the agent loads only what
 * it speaks: HTTP/1.1 and HTTP/2 over plain TCP or OpenSSL, with compressed answers. The archive is
 * built with LDAP, RTMP, SCP/SFTP and GSS-API support as well; its protocol table refers to those
 * back ends, which would otherwise pull in libldap, librtmp (and with it GnuTLS), libssh2 and the
 * Kerberos libraries, several megabytes of resident pages for code that never runs.
 *
 * Every handle the agent creates is limited to http and https (CURLOPT_PROTOCOLS_STR) and uses
 * basic authentication only, so none of those back ends can be entered. Should one be reached
 * anyway, each entry point below fails the way its library reports a failure: the session,
 * allocation and parse functions that start every such transfer return NULL or an error, and
 * libcurl ends the transfer with an error before anything else is called. The only functions
 * libcurl calls unconditionally are libssh2_init/libssh2_exit (from curl_global_init and
 * curl_global_cleanup) and libssh2_version (from curl_version), which succeed.
 *
 * The definitions deliberately omit parameters: callers' arguments are ignored, and only the
 * return register matters.
 */
#include <stddef.h>

#define RETURNS_NULL(name) \
  void* name(void);        \
  void* name(void) {       \
    return NULL;           \
  }
#define RETURNS_INT(name, value) \
  long name(void);               \
  long name(void) {              \
    return value;                \
  }

/* libssh2: errors are negative; LIBSSH2_ERROR_SOCKET_NONE is -1. */
#define SSH_FAILS(name) RETURNS_INT(name, -1)
RETURNS_INT(libssh2_init, 0)
RETURNS_INT(libssh2_exit, 0)
const char* libssh2_version(int required);
const char* libssh2_version(int required) {
  (void)required;
  return "none";
}
RETURNS_NULL(libssh2_session_init_ex)
RETURNS_NULL(libssh2_agent_init)
RETURNS_NULL(libssh2_knownhost_init)
RETURNS_NULL(libssh2_sftp_init)
RETURNS_NULL(libssh2_sftp_open_ex)
RETURNS_NULL(libssh2_scp_recv2)
RETURNS_NULL(libssh2_scp_send64)
RETURNS_NULL(libssh2_userauth_list)
RETURNS_NULL(libssh2_hostkey_hash)
RETURNS_NULL(libssh2_session_hostkey)
RETURNS_NULL(libssh2_session_abstract)
RETURNS_NULL(libssh2_session_callback_set)
SSH_FAILS(libssh2_agent_connect)
SSH_FAILS(libssh2_agent_disconnect)
SSH_FAILS(libssh2_agent_free)
SSH_FAILS(libssh2_agent_get_identity)
SSH_FAILS(libssh2_agent_list_identities)
SSH_FAILS(libssh2_agent_userauth)
SSH_FAILS(libssh2_channel_free)
SSH_FAILS(libssh2_channel_read_ex)
SSH_FAILS(libssh2_channel_send_eof)
SSH_FAILS(libssh2_channel_wait_closed)
SSH_FAILS(libssh2_channel_wait_eof)
SSH_FAILS(libssh2_channel_write_ex)
SSH_FAILS(libssh2_knownhost_add)
SSH_FAILS(libssh2_knownhost_checkp)
SSH_FAILS(libssh2_knownhost_del)
SSH_FAILS(libssh2_knownhost_free)
SSH_FAILS(libssh2_knownhost_get)
SSH_FAILS(libssh2_knownhost_readfile)
SSH_FAILS(libssh2_knownhost_writefile)
SSH_FAILS(libssh2_session_block_directions)
SSH_FAILS(libssh2_session_disconnect_ex)
SSH_FAILS(libssh2_session_flag)
SSH_FAILS(libssh2_session_free)
SSH_FAILS(libssh2_session_handshake)
SSH_FAILS(libssh2_session_last_errno)
SSH_FAILS(libssh2_session_last_error)
SSH_FAILS(libssh2_session_method_pref)
SSH_FAILS(libssh2_session_set_blocking)
SSH_FAILS(libssh2_sftp_close_handle)
SSH_FAILS(libssh2_sftp_last_error)
SSH_FAILS(libssh2_sftp_mkdir_ex)
SSH_FAILS(libssh2_sftp_read)
SSH_FAILS(libssh2_sftp_readdir_ex)
SSH_FAILS(libssh2_sftp_rename_ex)
SSH_FAILS(libssh2_sftp_rmdir_ex)
SSH_FAILS(libssh2_sftp_seek64)
SSH_FAILS(libssh2_sftp_shutdown)
SSH_FAILS(libssh2_sftp_stat_ex)
SSH_FAILS(libssh2_sftp_statvfs)
SSH_FAILS(libssh2_sftp_symlink_ex)
SSH_FAILS(libssh2_sftp_unlink_ex)
SSH_FAILS(libssh2_sftp_write)
SSH_FAILS(libssh2_userauth_authenticated)
SSH_FAILS(libssh2_userauth_keyboard_interactive_ex)
SSH_FAILS(libssh2_userauth_password_ex)
SSH_FAILS(libssh2_userauth_publickey_fromfile_ex)

/* librtmp: RTMP_Alloc starts every transfer; the rest report FALSE. */
RETURNS_NULL(RTMP_Alloc)
RETURNS_INT(RTMP_Close, 0)
RETURNS_INT(RTMP_Connect1, 0)
RETURNS_INT(RTMP_ConnectStream, 0)
RETURNS_INT(RTMP_Free, 0)
RETURNS_INT(RTMP_Init, 0)
RETURNS_INT(RTMP_Read, 0)
RETURNS_INT(RTMP_SetBufferMS, 0)
RETURNS_INT(RTMP_SetupURL, 0)
RETURNS_INT(RTMP_Write, 0)

/* OpenLDAP: -1 is LDAP_SERVER_DOWN, a non-zero result for every call including ldap_url_parse. */
const char* ldap_err2string(int err);
const char* ldap_err2string(int err) {
  (void)err;
  return "LDAP is not supported";
}
RETURNS_INT(ber_bvfree, -1)
RETURNS_INT(ber_free, -1)
RETURNS_INT(ber_memfree, -1)
RETURNS_INT(ber_memvfree, -1)
RETURNS_INT(ber_sockbuf_add_io, -1)
RETURNS_INT(ldap_abandon_ext, -1)
RETURNS_INT(ldap_free_urldesc, -1)
RETURNS_INT(ldap_get_attribute_ber, -1)
RETURNS_INT(ldap_get_dn_ber, -1)
RETURNS_INT(ldap_get_option, -1)
RETURNS_INT(ldap_init_fd, -1)
RETURNS_INT(ldap_memfree, -1)
RETURNS_INT(ldap_msgfree, -1)
RETURNS_INT(ldap_msgtype, -1)
RETURNS_INT(ldap_parse_result, -1)
RETURNS_INT(ldap_parse_sasl_bind_result, -1)
RETURNS_INT(ldap_pvt_url_scheme2proto, -1)
RETURNS_INT(ldap_result, -1)
RETURNS_INT(ldap_sasl_bind, -1)
RETURNS_INT(ldap_search_ext, -1)
RETURNS_INT(ldap_set_option, -1)
RETURNS_INT(ldap_start_tls, -1)
RETURNS_INT(ldap_unbind_ext, -1)
RETURNS_INT(ldap_url_parse, -1)

/* GSS-API: every call reports GSS_S_FAILURE as its major status. */
void* GSS_C_NT_HOSTBASED_SERVICE = NULL;
RETURNS_INT(gss_delete_sec_context, 13L << 16)
RETURNS_INT(gss_display_name, 13L << 16)
RETURNS_INT(gss_display_status, 13L << 16)
RETURNS_INT(gss_import_name, 13L << 16)
RETURNS_INT(gss_init_sec_context, 13L << 16)
RETURNS_INT(gss_inquire_context, 13L << 16)
RETURNS_INT(gss_release_buffer, 13L << 16)
RETURNS_INT(gss_release_name, 13L << 16)
RETURNS_INT(gss_unwrap, 13L << 16)
RETURNS_INT(gss_wrap, 13L << 16)
