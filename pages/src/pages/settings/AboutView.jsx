// The about view: logo, name, version, description and the maker's details.
import { author } from '../../../package.json';
import { useLanguage } from '../../i18n/useLanguage.js';
import { LOGO_URL } from '../../services/updateService.js';

export function AboutView({ version }) {
  const { t } = useLanguage();
  return (
    <section class="about-view">
      <div class="about-logo-wrap">
        <img class="about-logo" src={LOGO_URL} alt="Ombravista Logo" width="140" height="140" draggable={false} />
      </div>
      <h2 class="about-name gradient-text">{t('app_name')}</h2>
      <span class="about-version">{`${t('about_version')} ${version}`}</span>
      <p class="about-desc">{t('about_desc_text')}</p>
      <dl class="about-details">
        <div class="about-row">
          <dt>{t('about_author')}</dt>
          <dd>{author}</dd>
        </div>
        <div class="about-row">
          <dt>{t('about_contact')}</dt>
          <dd>{t('about_contact_text')}</dd>
        </div>
      </dl>
    </section>
  );
}
