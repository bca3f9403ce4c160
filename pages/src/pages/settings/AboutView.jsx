// The about view: logo, name, version, description and the maker's details.
import { author } from '../../../package.json';
import { translate } from '../../i18n/index.js';
import { LOGO_URL } from '../../services/updateService.js';

export function AboutView({ version }) {
  return (
    <section class="about-view">
      <div class="about-logo-wrap">
        <img class="about-logo" src={LOGO_URL} alt="Ombravista Logo" width="140" height="140" draggable={false} />
      </div>
      <h2 class="about-name gradient-text">{translate('app_name')}</h2>
      <span class="about-version">{`${translate('about_version')} ${version}`}</span>
      <p class="about-desc">{translate('about_desc_text')}</p>
      <dl class="about-details">
        <div class="about-row">
          <dt>{translate('about_author')}</dt>
          <dd>{author}</dd>
        </div>
        <div class="about-row">
          <dt>{translate('about_contact')}</dt>
          <dd>{translate('about_contact_text')}</dd>
        </div>
      </dl>
    </section>
  );
}
